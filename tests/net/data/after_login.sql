-- What the post-login initialisation reads: one user with two accounts, their
-- running funds and positions (trade date 0), two securities, a few trading
-- days of CAL_CNY and one previous close.
INSERT INTO account_user VALUES ('trader1', 10001, 20240101);
INSERT INTO account_user VALUES ('trader1', 10002, 20240101);
INSERT INTO account_physical VALUES (90001, 'Main counter', '134', '正常', 5000000, '10.0.0.1', 'CTP', '10001', 'B001', 'Broker One', 'L001', 'pw-9001', '41205', '41213', 'F01', 'S01', 'P01', 'APP01', 'AUTH01', '20240101', 'first', '{}');
INSERT INTO account_child_fund VALUES (10001, '股票', 90001);
INSERT INTO account_child_fund VALUES (10002, '股票', 90001);
INSERT INTO fund_account_stock (TradeDate, Account, SecurityFundAccountCode, FundBalanceCurrent, FrozenAmount, FundAvail, FundBalanceLast, Currency) VALUES ('0', 10001, 'SF1', 500000, 0, 300000, 480000, 'RMB');
INSERT INTO fund_account_stock (TradeDate, Account, SecurityFundAccountCode, FundBalanceCurrent, FrozenAmount, FundAvail, FundBalanceLast, Currency) VALUES ('0', 10002, 'SF2', 70000, 0, 70000, 60000, 'RMB');
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10001', '600000', '浦发银行', 300, 200, 0, 0);
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10002', '510050', '50ETF', 100, 100, 0, 0);
INSERT INTO secu_basic_info VALUES (180000000000600000, '股票', '600000', 'SSE', '浦发银行', '', 0, 1, 0.01, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (140000000000510050, '基金', '510050', 'SSE', '50ETF', '', 0, 1, 0.001, 0, '2021-06-15 09:00:00');
INSERT INTO trade_calendar_list VALUES ('CAL_CNY', 'CN', 'Shanghai', 'SSE;SZSE', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20240102', '是', '', '2024-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20240103', '是', '', '2024-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20240104', '是', '', '2024-01-01 00:00:00');
