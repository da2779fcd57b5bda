-- The demo structure catalogue of a new run database (scripts/run.sh): the
-- common, pricing, vanilla, bull spread and snowball parameters, in the
-- columns Type, Param, NO, DefaultValue, Flag, MustReply, CanInquiry,
-- ParamType, IsStrike, IsProperty.
insert into structure_param_list_clean values ('通用', '交易', 1, '买', '1', 'Y', '', '', '', '');
insert into structure_param_list_clean values ('通用', '标的物', 2, '600000.SH', '1', 'Y', '', '', '', '');
insert into structure_param_list_clean values ('通用', '名义本金', 3, '1000000', '1', 'Y', '', '', '', '');
insert into structure_param_list_clean values ('通用', '起始日', 4, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('通用', '到期日', 5, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('通用', '期限', 6, '1Y', '', '', '', '', '', '');
insert into structure_param_list_clean values ('通用', '价格模式', 7, '百分比', '', '', '', '', '', '');
insert into structure_param_list_clean values ('通用', '期初价格', 8, '100', '', '', '', '', '', '');
insert into structure_param_list_clean values ('通用', '结构', 9, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('定价', '无风险利率', 1, '0.03', '', '', '', '', '', '');
insert into structure_param_list_clean values ('定价', '波动率', 2, '0.2', '', '', '', '', '', '');
insert into structure_param_list_clean values ('定价', '分红率', 3, '0', '', '', '', '', '', '');
insert into structure_param_list_clean values ('定价', '定价编号', 4, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('雪球', '敲出障碍价', 1, '103', '1', 'Y', 'Y', '1', '', 'Y');
insert into structure_param_list_clean values ('雪球', '敲入障碍价', 2, '75', '1', 'Y', 'Y', '1', '', 'Y');
insert into structure_param_list_clean values ('雪球', '敲出票息', 3, '0.2', '1', 'Y', 'Y', '', '', '');
insert into structure_param_list_clean values ('雪球', '敲出观察日', 4, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('雪球', '观察频率', 5, '月', '', '', '', '', '', 'Y');
insert into structure_param_list_clean values ('雪球', '锁定观察次数', 6, '3', '', '', '', '', '', '');
insert into structure_param_list_clean values ('雪球', '权利金', 7, '0', '', '', '', '', '', '');
-- The note or option form, its floor and call, and the coupon paid at maturity
-- without a knock-in ("-": the knock-out coupon): the snowball is priced with
-- them, so a leg keeps them.
insert into structure_param_list_clean values ('雪球', '形式', 8, '票据', '', '', '', '', '', '');
insert into structure_param_list_clean values ('雪球', '保底价', 9, '0', '', '', '', '1', '', '');
insert into structure_param_list_clean values ('雪球', '看涨行权价', 10, '0', '', '', '', '1', '', '');
insert into structure_param_list_clean values ('雪球', '看涨参与率', 11, '0', '', '', '', '', '', '');
insert into structure_param_list_clean values ('雪球', '红利票息', 12, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('香草', '行权价', 1, '100', '1', 'Y', 'Y', '1', 'Y', '');
insert into structure_param_list_clean values ('香草', '方向', 2, '看涨', '1', '', '', '', '', 'Y');
insert into structure_param_list_clean values ('香草', '行权方式', 3, '欧式', '', '', '', '', '', '');
insert into structure_param_list_clean values ('牛市价差', '低行权价', 1, '90', '1', '', '', '1', 'Y', '');
insert into structure_param_list_clean values ('牛市价差', '高行权价', 2, '110', '', '', '', '1', 'Y', '');
-- A spread of two calls, each counted once.
insert into structure_param_list_clean values ('牛市价差', '方向', 3, '看涨', '1', '', '', '', '', 'Y');
insert into structure_param_list_clean values ('牛市价差', '参与率', 4, '1', '', '', '', '5', '', '');
insert into structure_param_list_clean values ('输出', '理论估值', 1, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('保留', '障碍观察类型', 1, '-', '', '', '', '', '', '');
