-- The desk of the response cases, over the demo structure catalogue.

-- Books: only the trading one is offered for booking.
insert into book values (1, '交易', '自营一', 8, '', '', '', '', '', '', '', '');
insert into book values (2, '复制', '复制簿', 9, '', '', '', '', '', '', '', '');
insert into client_basic_info values ('C1', 'CP01', '券商A', 10005, '产品', '', '', '');

-- Inquiries: a vanilla and a snowball of the last days, and an old one.
insert into inquiry values ('P202501060001', 'P202501060001', '600000.SH', '浦发银行', '香草', '1Y', '1000000', '{"行权价": "10", "名义本金": "1000000"}', '买', '张三', '20250106 10:00:00');
insert into inquiry values ('P202501080001', 'P202501080001', '000905.SH', '中证500', '雪球', '3M', '1000000', '{"敲出票息": "-"}', '买', '李四', '20250108 09:30:00');
insert into inquiry values ('P202412200001', '', '600000.SH', '浦发银行', '香草', '', '500000', '', '卖', '张三', '20241220 15:00:00');

-- The vanilla's product, as the pricing window stored it.
insert into option_structure_tier values ('P202501060001', '结构', '香草');
insert into option_structure_tier values ('P202501060001', '交易', '卖');
insert into option_structure_tier values ('P202501060001', '标的物', '600000.SH');
insert into option_structure_tier values ('P202501060001', '期初价格', '10');
insert into option_structure_tier values ('P202501060001', '名义本金', '1000000');
insert into option_structure_tier values ('P202501060001', '起始日', '20250106');
insert into option_structure_tier values ('P202501060001', '到期日', '20251106');
insert into option_structure_tier values ('P202501060001', '价格模式', '数值');
insert into option_structure_tier values ('P202501060001', '行权价', '10');
insert into option_structure_tier values ('P202501060001', '方向', '看涨');
insert into option_structure_tier values ('P202501060001', '行权方式', '欧式');
insert into option_structure_tier values ('P202501060001', '权利金', '5000');
insert into option_structure_tier values ('P202501060001', '波动率', '0.25');
insert into option_structure_tier values ('P202501060001', '分红率', '0');
insert into option_structure_tier values ('P202501060001', '无风险利率', '0.03');
insert into option_structure_tier values ('P202501060001', '定价编号', 'P202501060001');

-- Responses 1 to 4: the vanilla quoted by 券商A and awaited from 券商B; the
-- snowball quoted by both on two days.
insert into response values (null, 'P202501060001', '券商A', '20250106 11:00:00', '已报价', '{"名义本金": "2000000", "权利金": "50000", "报价字段": "权利金"}', '50000', 2000000);
insert into response values (null, 'P202501060001', '券商B', '', '待回应', '', '-', 0);
insert into response values (null, 'P202501080001', '券商A', '20250108 10:00:00', '已报价', '{"结构": "雪球", "交易": "买", "标的物": "000905.SH", "期初价格": "100", "敲出障碍价": "103", "敲入障碍价": "75", "敲出票息": "0.15", "起始日": "20250102", "到期日": "20250402", "观察频率": "1M", "锁定观察次数": "1", "名义本金": "1000000", "已经敲入": "否"}', '0.15', 1000000);
insert into response values (null, 'P202501080001', '券商B', '20250109 10:00:00', '已报价', '{"结构": "雪球", "交易": "买", "标的物": "000905.SH", "期初价格": "100", "敲出障碍价": "103", "敲入障碍价": "80", "敲出票息": "0.12", "起始日": "20250102", "到期日": "20250402", "观察频率": "1M", "锁定观察次数": "1", "名义本金": "1000000", "已经敲入": "否"}', '0.12', 1000000);

-- One curve point, so that the booking form offers its data source.
insert into dividend_rate values ('600000.SH', 'Wind', '20250106', '1Y', 0.02);
