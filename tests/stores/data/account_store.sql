-- Accounts of two users and one user whose name holds both quote characters.
-- trader1 works with 10001 and 10002; 10003 belongs to trader2 only.
INSERT INTO account_user VALUES ('trader1', 10001, 20240101);
INSERT INTO account_user VALUES ('trader1', 10002, 20240101);
INSERT INTO account_user VALUES ('trader2', 10003, 20240102);
INSERT INTO account_user VALUES ('o''brien"x', 10004, 20240103);

-- Physical accounts: 90001 twice (both rows are kept), 90002 with texts that
-- do not fit or are no numbers.
INSERT INTO account_physical VALUES (90001, 'Main counter', '134', '正常', 5000000, '10.0.0.1', 'CTP', '10001', 'B001', 'Broker One', 'L001', 'pw-9001', '41205', '41213', 'F01', 'S01', 'P01', 'APP01', 'AUTH01', '20240101', 'first', '{"Orvo用户": "u1", "授权码": "x"}');
INSERT INTO account_physical VALUES (90001, 'Main counter bis', '1', '停用', 0, '10.0.0.2', 'CTP', '', '', '', '', '', '', '', '', '', '', '', '', '', '', '');
INSERT INTO account_physical VALUES (90002, '期货账户 with a name far longer than thirty-two characters', '4', '冻结', 100, '10.0.0.3', 'Orvo', 'abc', '', '', '', '', 'x', '', '', '', '', '', '', '', '', 'not json');

-- Links of trade accounts to physical accounts.
INSERT INTO account_child_fund VALUES (10001, '股票', 90001);
INSERT INTO account_child_fund VALUES (10001, '期货', 90002);
INSERT INTO account_child_fund VALUES (10002, 'ETF期权', 90001);
INSERT INTO account_child_fund VALUES (10003, '期货', 90002);
INSERT INTO account_child_fund VALUES (10004, '收益互换', 90001);

-- Running funds (trade date 0) and one line of an earlier day.
INSERT INTO fund_account_stock (TradeDate, Account, SecurityFundAccountCode, FundBalanceCurrent, FrozenAmount, FundAvail, FundBalanceLast, Currency) VALUES ('0', 10001, 'SF1', 500000, 20000, 300000, 480000, 'RMB');
INSERT INTO fund_account_stock (TradeDate, Account, SecurityFundAccountCode, FundBalanceCurrent, FrozenAmount, FundAvail, FundBalanceLast, Currency) VALUES ('0', 10002, 'SF2', 70000, 0, 70000, 60000, 'RMB');
INSERT INTO fund_account_stock (TradeDate, Account, SecurityFundAccountCode, FundBalanceCurrent, FrozenAmount, FundAvail, FundBalanceLast, Currency) VALUES ('0', 10003, 'SF3', 1, 0, 1, 1, 'RMB');
INSERT INTO fund_account_stock (TradeDate, Account, SecurityFundAccountCode, FundBalanceCurrent, FrozenAmount, FundAvail, FundBalanceLast, Currency) VALUES ('20240105', 10001, 'SF1', 111, 0, 111, 111, 'RMB');
INSERT INTO fund_account_fut_opt (Account, TradeDate, MarginOccupied, ClientEquity, FundAvail, FrozenFund, Currency) VALUES (10001, '0', 50000, 1000000, 400000, 1000, 'RMB');
INSERT INTO fund_account_fut_opt (Account, TradeDate, MarginOccupied, ClientEquity, FundAvail, FrozenFund, Currency) VALUES (10003, '0', 0, 5, 5, 0, 'RMB');

-- Running positions. Two stock rows of 10001 in 600000 add up; a zero line is
-- dropped; 999999 is no security. Futures rows give every slot rule.
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10001', '600000', '浦发银行', 300, 200, 10, 0);
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10001', '600000', '浦发银行', 300, 200, 10, 0);
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10001', '000002', '万科A', 0, 0, 0, 0);
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10001', '999999', 'none', 50, 50, 0, 0);
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10002', '000002', '万科A', 100, 100, 0, 0);
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('0', '10003', '600000', '浦发银行', 7, 7, 0, 0);
INSERT INTO position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available, FrozenQuantity, PendingQuantity) VALUES ('20240105', '10001', '600000', '浦发银行', 9, 9, 0, 0);
INSERT INTO position_fut_opt (TradeDate, Account, SecuCode, Direction, Hedge, Position, Frozen, Available) VALUES ('0', '10001', 'IF2406', '卖', '套保', 10.9, 1.5, 9.2);
INSERT INTO position_fut_opt (TradeDate, Account, SecuCode, Direction, Hedge, Position, Frozen, Available) VALUES ('0', '10001', 'IF2406', '买', '投机', 3, 0, 3);
INSERT INTO position_fut_opt (TradeDate, Account, SecuCode, Direction, Hedge, Position, Frozen, Available) VALUES ('0', '10002', 'IF2406', '平', '投机', 2, 0, 2);
INSERT INTO position_fut_opt (TradeDate, Account, SecuCode, Direction, Hedge, Position, Frozen, Available) VALUES ('0', '10002', 'IF2406', '买', '投机', 0.5, 0, 0);
INSERT INTO position_fut_opt (TradeDate, Account, SecuCode, Direction, Hedge, Position, Frozen, Available) VALUES ('0', '10001', 'XX9999', '买', '投机', 1, 0, 1);
