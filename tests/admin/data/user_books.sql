-- The demo user's own accounts on a workstation: two books bound to him.
INSERT INTO account_child VALUES (10001, '', 0);
INSERT INTO account_child VALUES (20001, '', 0);
INSERT INTO account_child_fund VALUES (10001, '股票', 8888);
INSERT INTO account_child_fund VALUES (10001, '期货', 8888);
INSERT INTO book (BookID, BookType, BookName, BookAccount, Status, ModeExposure, CreateTime) VALUES (10001, '复制', '复制对冲一号', 10001, '正常', '标的分类', '20240102');
INSERT INTO book (BookID, BookType, BookName, BookAccount, Status, ModeExposure, CreateTime) VALUES (20001, '交易', '客户交易簿', 20001, '正常', '标的分类', '20240102');
INSERT INTO account_user (User, ClientAccount, BindDate) VALUES ('demo', 10001, 20240102);
INSERT INTO account_user (User, ClientAccount, BindDate) VALUES ('demo', 20001, 20240102);
INSERT INTO fund_account_stock (TradeDate, Account, FundBalanceCurrent, Currency) VALUES ('0', 10001, 1000000, 'RMB');
INSERT INTO fund_account_fut_opt (Account, TradeDate, ClientEquity, Currency) VALUES (10001, '0', 2000000, 'RMB');
