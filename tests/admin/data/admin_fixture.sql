-- Accounts of the administration window tests.
INSERT INTO account_physical VALUES (8001, '华泰一号', '13', '正常', 100.5, 'tcp://10.0.0.1', 'CTP', '1001', 'b', 'bn', 'inv1', 'pw1', '7001', '7002', '', '', '', 'app', 'auth', '20240101', '备注一', '{"BrokerName":"bn","BrokerID":"b","AppID":"app","AuthCode":"auth"}');
INSERT INTO account_physical VALUES (8002, '停用号', '2', '停用', 0, '', 'SM', '', '', '', 'inv2', 'pw2', '', '', '', '', '', '', '', '20240101', '', '');
INSERT INTO account_child VALUES (1001, '', 10000000.00);
INSERT INTO account_child VALUES (1002, '', 10000000.00);
INSERT INTO account_child_fund VALUES (1001, '股票', 8001);
INSERT INTO account_child_fund VALUES (1001, '期货', 8002);
INSERT INTO book VALUES (1001, '交易', '一号簿记', 1001, '部门甲', 'trader1', 'sales1', '备', '20230405', '正常', '标的分类', '');
INSERT INTO book VALUES (1002, '复制', '二号簿记', 1002, '', '', '', '', '20230406', '停用', '账户市值', '');
INSERT INTO account_user_login (UserID, UserName, password, TradingPermission, Role, State, created, Disabled, operator, AccessList, Remark) VALUES ('trader1', '交易员甲', '0123456789abcdef0123456789abcdef', '是', '交易员', '正常', '20240101', '否', 'admin', 'nolimit', '');
INSERT INTO account_user_login (UserID, UserName, password, TradingPermission, Role, State, created, Disabled, operator, AccessList, Remark) VALUES ('sales1', '销售乙', 'fedcba9876543210fedcba9876543210', '否', '销售', '正常', '20240101', '否', 'admin', '10.0.0.9:00-1A-2B-3C-4D-5E;', '');
INSERT INTO account_user VALUES ('trader1', 1001, 20240102);
