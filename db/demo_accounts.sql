-- The demo user's own trading account 10001 for a new run database
-- (scripts/run.sh): a stock and a futures fund line of the running day (trade
-- date 0), so orders can be entered and filled at once, two stock positions,
-- and the exchanges of the demo securities. The desk server's counter holds
-- the same lines but for two differences the reconciliation shows: 500 of
-- 000001 and a futures equity of 2,050,000.
insert into account_user (User, ClientAccount, BindDate) values ('demo', 10001, 20240102);
-- Its default account: the stock and futures divisions under the registered
-- users' physical account, so the login finds it and offers no restore.
insert into account_child (Account, Remark, Fund) values (10001, '', 0);
insert into account_child_fund (Account, Division, ParentAccount) values (10001, '股票', 8888), (10001, '期货', 8888);
insert into fund_account_stock (TradeDate, Account, FundBalanceCurrent, FrozenAmount, PendingAmount, FundAvail,
  FundBalanceLast, TotalAsset) values ('0', 10001, 1000000, 0, 0, 1000000, 1000000, 1000000);
insert into fund_account_fut_opt (Account, TradeDate, BalanceBeginPerDay, MarginOccupied, ClientEquity, FundAvail,
  FrozenFund) values (10001, '0', 2000000, 0, 2000000, 2000000, 0);
-- Two stock positions.
insert into position_stock (TradeDate, Account, SecuCode, SecuName, Position, Available) values
  ('0', '10001', '600000.SH', '浦发银行', 1000, 1000), ('0', '10001', '000001.SZ', '平安银行', 300, 300);
-- The exchanges of the demo securities, on the calendar the desk server sends.
insert into exchange values (1, 'SSE', '上海证券交易所', '99', '01', 'SSE', '01', '上交所', 'Shanghai Stock Exchange', 'CAL_CNY'),
  (2, 'SZSE', '深圳证券交易所', '99', '02', 'SZSE', '02', '深交所', 'Shenzhen Stock Exchange', 'CAL_CNY'),
  (3, 'CFFEX', '中国金融期货交易所', '99', '07', 'CFFEX', '07', '中金所', 'China Financial Futures Exchange', 'CAL_CNY');
