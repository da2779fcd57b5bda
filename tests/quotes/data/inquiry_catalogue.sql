-- Structure catalogue and clients of the inquiry cases: columns Type, Param,
-- NO, DefaultValue, Flag, MustReply, CanInquiry, ParamType, IsStrike, IsProperty.
insert into structure_param_list_clean values ('通用', '标的物', 1, '510050.SH', '1', 'Y', '', '', '', '');
insert into structure_param_list_clean values ('通用', '名义本金', 2, '1000000', '1', 'Y', '', '', '', '');
insert into structure_param_list_clean values ('通用', '期限', 3, '1Y', '', '', '', '', '', '');
insert into structure_param_list_clean values ('通用', '结构', 4, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('定价', '定价编号', 1, '-', '', '', '', '', '', '');
insert into structure_param_list_clean values ('香草', '行权价', 1, '100%', '1', 'Y', 'Y', '1', 'Y', '');
insert into structure_param_list_clean values ('香草', '方向', 2, '看涨', '1', '', 'Y', '', '', 'Y');
insert into structure_param_list_clean values ('香草', '行权方式', 3, '欧式', '', '', '', '', '', '');
insert into structure_param_list_clean values ('雪球', '敲出障碍价', 1, '103%', '1', 'Y', 'Y', '1', '', '');
insert into structure_param_list_clean values ('雪球', '敲入障碍价', 2, '75%', '1', 'Y', 'Y', '1', '', '');
insert into structure_param_list_clean values ('雪球', '敲出票息', 3, '0.2', '1', 'Y', 'Y', '', '', '');
insert into client_basic_info values ('C1', 'CP1', '券商甲', 880001, '券商', '正常', '', '');
insert into client_basic_info values ('C2', 'CP2', '基金乙', 880002, '基金', '正常', '', '');
