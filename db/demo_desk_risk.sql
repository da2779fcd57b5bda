-- The demo desk of a new run database (scripts/run.sh): two replica books of
-- the desk ("复制", by underlying and by account value) and one trading book of
-- the clients ("交易"), vanilla and snowball trades on 600000.SH and 000300.SH,
-- and the "Brennic估值" curves the hedge managers price them with. Dates are
-- relative to the day the database is made; the calendar covers weekdays from
-- four months back to fourteen months ahead. Every statement leaves rows that
-- exist alone.
insert or ignore into trade_calendar_list values ('CAL_CNY', '中国', '上海', 'SSE', '2023-12-01 09:00:00');
-- Open weekdays only: a weekend has no row, and a closed row is a named
-- holiday (the holiday list shows every closed row).
insert or ignore into trade_calendar (calendarname, date, TradeDayOrNot, Remark, OpDatetime)
  with recursive d(x) as (select date('now', 'localtime', '-120 days')
                          union all select date(x, '+1 day') from d where x < date('now', 'localtime', '+420 days'))
  select 'CAL_CNY', strftime('%Y%m%d', x), '是', '', '2023-12-01 09:00:00' from d
  where strftime('%w', x) not in ('0', '6');
-- The index futures the desk hedges with (the desk server sends their
-- contracts): their product rows give the contract multiplier and price step.
insert into info_type (ClassCode, ClassAbbr, ClassName, ClassType, Exchange, Contract, Multiplier, TradingUnit,
  QuoteUnit, PriceTick)
  select p.Code, p.Abbr, p.Name, '股指期货', 'CFFEX', p.Abbr, p.Multiplier, p.Unit, '指数点', '0.2' from
  (select 'F_IF' as Code, 'IF' as Abbr, '沪深300股指期货' as Name, 300 as Multiplier, '每点300元' as Unit
   union all select 'F_IC', 'IC', '中证500股指期货', 200, '每点200元') p
  where not exists (select 1 from info_type t where t.ClassCode = p.Code);
-- Their margin, 12 % of a contract's value in every account (account 0): the
-- index lines hedge through them, and at the full value a book's futures
-- funds would not carry three contracts. One row per contract the desk server
-- quotes while the calendar lasts: the month's own, which trades until its
-- last day, and those of the months after.
insert or ignore into info_margin (Account, Date, Instrument, Margin1, Margin2)
  with recursive m(k) as (select 0 union all select k + 1 from m where k < 15)
  select 0, cast(strftime('%Y%m%d', 'now', 'localtime') as integer),
         p.Abbr || substr(strftime('%Y%m', 'now', 'localtime', 'start of month', printf('+%d months', m.k)), 3), 0.12, 0
  from m, (select 'IF' as Abbr union all select 'IC') p;
-- Their fees and those of the shares and ETFs the demo trades, for every
-- account (account 0): a rate of a fill's amount (Fee1; Fee3 for a close of
-- contracts opened today), nothing a lot (Fee2). The desk server's counter
-- books the same rates. Index futures 0.5 per 10,000 and 3 per 10,000 closing
-- today's, shares 3 per 10,000, ETFs 1 per 10,000. Dated once, the desk's
-- first day: a run on a later day adds no row, and a row entered later with
-- its own date is the one in force from then on.
insert or ignore into info_fee (Account, Date, Type, Security, Method, Fee1, Fee2, Fee3)
  with recursive m(k) as (select 0 union all select k + 1 from m where k < 15)
  select 0, '20240102', 0,
         p.Abbr || substr(strftime('%Y%m', 'now', 'localtime', 'start of month', printf('+%d months', m.k)), 3), 0,
         0.00005, 0, 0.0003
  from m, (select 'IF' as Abbr union all select 'IC') p;
insert or ignore into info_fee (Account, Date, Type, Security, Method, Fee1, Fee2, Fee3)
  select 0, '20240102', 0, s.Code, 0, s.Rate, 0, 0 from
  (select '600000.SH' as Code, 0.0003 as Rate union all select '000001.SZ', 0.0003
   union all select '510300.SH', 0.0001 union all select '510050.SH', 0.0001) s;
insert or ignore into secu_basic_info values (120000000000000300, '指数', '000300', 'SSE', '沪深300', 'HS300', 0, 1, 0.01, 0,
  '2023-03-01 16:00:00');

insert or ignore into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure, CreateTime) values
  (10001, '复制', '复制对冲一号', 10001, '正常', '标的分类', '20240102'),
  (10002, '复制', '复制对冲二号', 10002, '正常', '账户市值', '20240102'),
  (20001, '交易', '客户交易簿', 20001, '正常', '标的分类', '20240102');
-- Books of an earlier run's file were made without their day.
update book set CreateTime = '20240102' where BookID in (10001, 10002, 20001) and CreateTime = '';
-- The books' trade accounts are the demo user's too (run.sh gives it 10001),
-- each with a stock and a futures fund line of the running day, so the hedge
-- managers find the account of every book, and its index lines can sell (or
-- buy) index futures up to their notional at the margin below. The desk
-- server's counter holds the same lines.
create temp table demo_book_account (Account INTEGER, Stock REAL, Futures REAL);
insert into demo_book_account values (10002, 5000000, 3000000), (20001, 2000000, 2000000);
insert into account_user (User, ClientAccount, BindDate) select 'demo', Account, 20240102 from demo_book_account
  where not exists (select 1 from account_user u where u.User = 'demo' and u.ClientAccount = demo_book_account.Account);
insert or ignore into account_child (Account, Remark, Fund) select Account, '', 0 from demo_book_account;
insert into account_child_fund (Account, Division, ParentAccount)
  select a.Account, d.Division, 8888 from demo_book_account a, (select '股票' as Division union all select '期货') d
  where not exists (select 1 from account_child_fund f where f.Account = a.Account and f.Division = d.Division);
insert into fund_account_stock (TradeDate, Account, FundBalanceCurrent, FrozenAmount, PendingAmount, FundAvail,
  FundBalanceLast, TotalAsset)
  select '0', Account, Stock, 0, 0, Stock, Stock, Stock from demo_book_account
  where not exists (select 1 from fund_account_stock f where f.TradeDate = '0' and f.Account = demo_book_account.Account);
insert into fund_account_fut_opt (Account, TradeDate, BalanceBeginPerDay, MarginOccupied, ClientEquity, FundAvail,
  FrozenFund)
  select Account, '0', Futures, 0, Futures, Futures, 0 from demo_book_account
  where not exists (select 1 from fund_account_fut_opt f where f.TradeDate = '0' and f.Account = demo_book_account.Account);
drop table demo_book_account;
-- The products run, established two months back (the product window lists
-- running products established within the last year).
insert or ignore into product_info (ProductNo, ProductName, ProductState, ProductType, EstablishedDate, BookAccount)
  select p.No, p.Name, '正在运作', p.Type, strftime('%Y%m%d', 'now', 'localtime', '-60 days'), p.Book from
  (select 'P10001' as No, '复制对冲一号' as Name, '自营' as Type, '10001' as Book
   union all select 'P10002', '复制对冲二号', '自营', '10002'
   union all select 'P20001', '客户交易簿', '资管', '20001') p;
insert or ignore into user_config (user, parameterName, parameter) values ('demo', 'trade.vol', 'Brennic估值');
-- The demo desk's hedge lines close first (先平): a buy against a short future
-- closes it before it opens a long, so no account holds both sides.
insert or ignore into user_config (user, parameterName, parameter) values ('demo', 'hedge.offset', '4');

-- Legs: one row per parameter. Snowballs observe monthly (every 21st weekday).
-- The trades, their start and their initial prices are those of
-- db/demo_trades.sql, run before this file on the same connection (the desk
-- server's price paths pass through those prices on the trades' start).
-- One maturity for every trade: the first open day a year after the start
-- month (thirty days back), the snowballs' last knock-out observation, as the
-- pricing windows check a snowball's schedule against its maturity.
create temp table demo_end (Day TEXT);
insert into demo_end select date from trade_calendar where calendarname = 'CAL_CNY' and TradeDayOrNot = '是'
  and date >= strftime('%Y%m%d', 'now', 'localtime', '-30 days', '+12 months') order by date limit 1;
create temp table demo_leg (TradeID TEXT, ParamName TEXT, ParamValue TEXT);
insert into demo_leg select TradeID, '交易', Direction from demo_trade;
insert into demo_leg select TradeID, '标的物', Code from demo_trade;
insert into demo_leg select TradeID, '名义本金', Notional from demo_trade;
insert into demo_leg select TradeID, '期初价格', Price from demo_trade;
insert into demo_leg select TradeID, '结构', Structure from demo_trade;
insert into demo_leg select TradeID, '价格模式', '数值' from demo_trade;
insert into demo_leg select TradeID, '起始日', StartDate from demo_trade;
insert into demo_leg select TradeID, '到期日', Day from demo_trade, demo_end;
insert into demo_leg select TradeID, '波动率', '0.22' from demo_trade;
insert into demo_leg select TradeID, '无风险利率', '0.025' from demo_trade;
insert into demo_leg select TradeID, '分红率', '0' from demo_trade;
insert into demo_leg select TradeID, '行权价', Price from demo_trade where Structure = '香草';
insert into demo_leg select TradeID, '方向', '看涨' from demo_trade where Structure = '香草';
insert into demo_leg select TradeID, '行权方式', '欧式' from demo_trade where Structure = '香草';
insert into demo_leg select TradeID, '敲出障碍价', printf('%.2f', Price * 1.03) from demo_trade where Structure = '雪球';
insert into demo_leg select TradeID, '敲入障碍价', printf('%.2f', Price * 0.75) from demo_trade where Structure = '雪球';
insert into demo_leg select TradeID, '敲出票息', '0.18' from demo_trade where Structure = '雪球';
insert into demo_leg select TradeID, '敲出观察日',
  (select group_concat(day, '_') from (
     with recursive m(k) as (select 1 union all select k + 1 from m where k < 12)
     select (select date from trade_calendar where calendarname = 'CAL_CNY' and TradeDayOrNot = '是'
               and date >= strftime('%Y%m%d', 'now', 'localtime', '-30 days', printf('+%d months', k))
             order by date limit 1) as day from m))
  from demo_trade where Structure = '雪球';
insert into option_structure_tier select * from demo_leg
  where TradeID not in (select TradeID from transaction_info);
-- The trade lists show option trades agreed by today: each trade carries its
-- kind, dates, underlying and notional as the booking window writes them;
-- its quantity is notional / initial price in its shortest exact text
-- (5000000 / 3500 is 1428.5714285714287), never cut to a whole unit.
insert into transaction_info (TradeID, BookID, CounterpartyID, ClientAccount, Direction, OperationType, LegNO,
  ConfirmationDate, StartDate, ExpirationDate, SettlementDate, InstrumentType, UndrlygAssetNum, UndrlygAssetContract,
  UndrlygAssetType, UndrlygAssetName, UndrlygAssetTradgPlc, UndrlygAssetQty, NotinalPrincipleAmt)
  select TradeID, Book, Counterparty, ClientAccount, Direction, OperationType, '0',
    StartDate, StartDate,
    (select Day from demo_end), (select Day from demo_end),
    'OPTION', 1, Code, 'EQ', case Code when '600000.SH' then '浦发银行' else '沪深300' end, 'SSE',
    (select case when cast(printf('%!.15g', q) as real) = q then printf('%!.15g', q)
                 when cast(printf('%!.16g', q) as real) = q then printf('%!.16g', q)
                 else printf('%!.17g', q) end
       from (select cast(Notional as real) / cast(Price as real) as q)), Notional
  from demo_trade
  where not exists (select 1 from transaction_info t where t.TradeID = demo_trade.TradeID);
insert into option_structure (TradeID, UndrlygAssetInitialPrice, OptionStructureType)
  select TradeID, Price, Structure from demo_trade
  where not exists (select 1 from option_structure s where s.TradeID = demo_trade.TradeID);
drop table demo_leg;
drop table demo_end;
drop table demo_trade;
drop table demo_today;

-- "Brennic估值" curves for the coming 30 days: a flat 2.5 % rate, no
-- dividends, a small smile by tenor.
create temp table demo_day (Date TEXT);
insert into demo_day
  with recursive d(x) as (select date('now', 'localtime') union all select date(x, '+1 day') from d
                          where x < date('now', 'localtime', '+30 days'))
  select strftime('%Y%m%d', x) from d;
insert or ignore into risk_free_rate select 'GC', 'Brennic估值', Date, t.Duration, 0.025 from demo_day,
  (select '1M' as Duration union all select '1Y' union all select '2Y') t;
insert or ignore into dividend_rate select c.Code, 'Brennic估值', Date, t.Duration, 0 from demo_day,
  (select '600000.SH' as Code union all select '000300.SH') c,
  (select '1M' as Duration union all select '1Y' union all select '2Y') t;
insert or ignore into volatility_surface select c.Code, Date, 'Brennic估值', '', t.Duration, k.Strike,
  c.Vol + t.Skew + abs(k.Strike - 100) * 0.001 from demo_day,
  (select '600000.SH' as Code, 0.24 as Vol union all select '000300.SH', 0.19) c,
  (select '1M' as Duration, 0.02 as Skew union all select '6M', 0.0 union all select '1Y', -0.01) t,
  (select 80 as Strike union all select 100 union all select 120) k;
drop table demo_day;

-- Counterparties of the desk, for the counterparty, inquiry and booking windows.
insert or ignore into counterparty_basic_info (CounterpartyID, CounterpartyIdentity, CounterpartyPro,
  CounterpartyProType, CounterpartyName, CounterpartyCode, CounterpartyRegCap, CounterpartyState)
  values ('CP001', '自营', '金融机构', '证券公司', '华信证券', '91310000MA1FL1XA01', '5000000000', '开户'),
         ('CP002', '产品管理人', '金融机构', '信托公司', '恒远信托', '91110000MA01C2XB02', '3000000000', '开户'),
         ('CP003', '产品管理人', '非金融机构', '私募基金', '东岳资本', '91440300MA5D3YC03', '100000000', '开户');
insert or ignore into client_basic_info (ClientID, CounterpartyID, ClientName, ClientAccount, ClientType, ClientState)
  values ('C001', 'CP001', '华信证券', 880001, '机构', '开户'),
         ('C002', 'CP002', '恒远信托', 880002, '机构', '开户'),
         ('C003', 'CP003', '东岳资本', 880003, '产品', '开户');
