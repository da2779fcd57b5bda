-- The demo desk's OTC trades, read in two places: run.sh books them with
-- db/demo_desk_risk.sql (run right after this file, on the same connection),
-- and the desk server runs this file on its own data so that its price paths
-- pass through each trade's initial price on the trade's start. A trade starts
-- on the last open day (a weekday the calendar does not close for a holiday)
-- thirty days before the day in demo_today (the desk
-- server puts its day there; otherwise today), at its underlying's close of
-- that day, so all trades of one underlying share one start and one price.
create temp table if not exists demo_today (Day TEXT);
insert into demo_today select date('now', 'localtime') where not exists (select 1 from demo_today);
create temp table demo_trade (TradeID TEXT, Book TEXT, Direction TEXT, OperationType TEXT, Code TEXT,
  Structure TEXT, Notional TEXT, Price TEXT, Counterparty TEXT, ClientAccount INTEGER, StartDate TEXT);
insert into demo_trade (TradeID, Book, Direction, OperationType, Code, Structure, Notional, Price, Counterparty,
  ClientAccount) values
  ('DH001', '10001', '买', 'SELF', '600000.SH', '香草', '2000000', '6.60', '', 0),
  ('DH002', '10001', '卖', 'SELF', '600000.SH', '雪球', '3000000', '6.60', '', 0),
  ('DH003', '10001', '买', 'SELF', '000300.SH', '香草', '5000000', '3500', '', 0),
  ('DH004', '10002', '卖', 'SELF', '000300.SH', '雪球', '10000000', '3500', '', 0),
  ('DC001', '20001', '卖', '-', '600000.SH', '香草', '1000000', '6.60', 'CP001', 880001),
  ('DC002', '20001', '买', '-', '000300.SH', '雪球', '8000000', '3500', 'CP002', 880002);
update demo_trade set StartDate = (select strftime('%Y%m%d', Day, '-30 days', printf('-%d days', k))
  from demo_today, (with recursive back(k) as (select 0 union all select k + 1 from back where k < 30) select k from back)
  where strftime('%w', Day, '-30 days', printf('-%d days', k)) not in ('0', '6')
    and strftime('%Y%m%d', Day, '-30 days', printf('-%d days', k)) not in
      (select date from trade_calendar where calendarname = 'CAL_CNY' and TradeDayOrNot = '否')
  order by k limit 1);
