-- Books, clients and two booked vanilla trades of the trade window tests.
insert into book (BookID, BookType, BookName, BookAccount, Division, Trader, Status) values (1, '交易', '自营一', 8, '衍生品部', 'trader1', '正常');
insert into book (BookID, BookType, BookName, BookAccount, Division, Trader, Status) values (2, '复制', '复制一', 9, '衍生品部', 'trader2', '停用');
insert into client_basic_info values ('C1', 'CP01', '客户甲', 10005, '产品', '', '', '');
insert into counterparty_basic_info (CounterpartyID, CounterpartyName) values ('CP01', '客户甲');
insert into counterparty_basic_info (CounterpartyID, CounterpartyName) values ('CP02', '客户乙');
-- T1: a vanilla call, 1,000,000 at 10, booked for a client in book 8.
insert into option_structure_tier values ('T1', '交易', '买');
insert into option_structure_tier values ('T1', '名义本金', '1000000');
insert into option_structure_tier values ('T1', '期初价格', '10');
insert into option_structure_tier values ('T1', '起始日', '20240102');
insert into option_structure_tier values ('T1', '到期日', '20240702');
insert into option_structure_tier values ('T1', '结构', '香草');
insert into option_structure_tier values ('T1', '行权价', '10');
insert into option_structure_tier values ('T1', '标的物', '600000.SH');
insert into option_structure_tier values ('T1', '方向', '看涨');
insert into option_structure_tier values ('T1', '行权方式', '欧式');
insert into option_structure_tier values ('T1', '波动率', '0.25');
insert into option_structure_tier values ('T1', '无风险利率', '0.03');
insert into option_structure_tier values ('T1', '分红率', '0');
insert into transaction_info values ('T1','8','CP01','10005','','买','-','0','20240102','20240102','20240702','20240702','OPTION',1,'600000.SH','EQ','IN','','SSE','','100000','1000000.00','0.0000','0.0000','0','0','0');
insert into option_structure values ('T1','10.0000','','','','香草','','0.0000','0.0000','50000.00','0.50',0.2500);
insert into transaction_asso_info values ('T1','','0.0000','','0','CONF-1','8','','','Y','Y','1.0000','trader1','','1','销售2','');
insert into otc_clear_detail (TradeID, Date, TradeState) values ('T1', '20240301', '存续');
-- T2: the desk's own trade in book 9, with no parameter rows.
insert into transaction_info values ('T2','9','CP02','0','','卖','SELF','0','20240103','20240103','20240703','20240703','OPTION',1,'600000.SH','EQ','IN','','SSE','','5000','50000.00','0.0000','0.0000','0','0','0');
