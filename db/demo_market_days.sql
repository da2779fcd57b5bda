-- Market rows of the last two weeks for a run database (scripts/run.sh, at
-- every start, so they follow the calendar): the vanilla valuations and the
-- asset correlations of each weekday, for the windows that open on the latest
-- trading day or the year up to today. Rows already there stay as they are.
create temp table demo_weekday (Date TEXT);
insert into demo_weekday
  with recursive d(x) as (select date('now', 'localtime', '-13 days')
                          union all select date(x, '+1 day') from d where x < date('now', 'localtime'))
  select strftime('%Y%m%d', x) from d where strftime('%w', x) not in ('0', '6');

-- Historical volatilities and option values (in % of the spot) by tenor
-- 1M, 2M, 3M, 6M, 1Y; a riskier underlying scales them up.
insert or ignore into vanilla_evaluation
  select w.Date, c.Code, c.Name,
    round(0.18 * c.k, 3), round(0.19 * c.k, 3), round(0.20 * c.k, 3), round(0.21 * c.k, 3), round(0.22 * c.k, 3),
    round(2.5 * c.k, 3), round(3.6 * c.k, 3), round(4.4 * c.k, 3), round(6.2 * c.k, 3), round(8.8 * c.k, 3),
    round(0.5 * c.k, 3), round(1.1 * c.k, 3), round(1.6 * c.k, 3), round(2.9 * c.k, 3), round(4.9 * c.k, 3),
    round(2.3 * c.k, 3), round(3.3 * c.k, 3), round(4.0 * c.k, 3), round(5.5 * c.k, 3), round(7.4 * c.k, 3),
    round(0.4 * c.k, 3), round(0.9 * c.k, 3), round(1.3 * c.k, 3), round(2.4 * c.k, 3), round(3.9 * c.k, 3),
    w.Date || ' 17:00:00'
  from demo_weekday w,
    (select '000300.SH' as Code, '沪深300' as Name, 1.0 as k
     union all select '000905.SH', '中证500', 1.2
     union all select '600000.SH', '浦发银行', 1.1) c;

insert or ignore into correlation (date, origin, target, corr, beta, is_default, OpDatetime)
  select w.Date, p.Origin, p.Target, p.Corr, p.Beta, 1, w.Date || ' 17:30:00'
  from demo_weekday w,
    (select '000300.SH' as Origin, '000905.SH' as Target, 0.86 as Corr, 0.93 as Beta
     union all select '600000.SH', '000300.SH', 0.62, 0.81
     union all select '000001.SZ', '000300.SH', 0.58, 0.77) p;
drop table demo_weekday;
