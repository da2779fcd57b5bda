-- Demo history of the CSI 500 index (000905.SH) and the desk's snowball
-- benchmark on it (SB500) on the weekdays of 2023, and the trading calendar
-- CAL_CNY from 2023 to three years ahead. From 2023-12-29 on both series are
-- the desk server's: its first rows (2023-12-29 to 2024-01-03) and the market
-- days it adds up to the last close arrive by the start-up synchronisation,
-- so the walk below runs backwards from its close of 2023-12-29. Prices move
-- by a fixed pseudo-random step per calendar day, of a yearly volatility near
-- 0.22 as the server's own path.

CREATE TEMP TABLE demo_index_walk (d TEXT PRIMARY KEY, m REAL, s REAL);

-- Backwards from the server's closes of 2023-12-29 (SB500 has none there: one
-- is given here, so both series cover the same days).

WITH RECURSIVE back(n, d, m, s) AS (
  SELECT 0, '2023-12-29', 5654.13, 1.0196
  UNION ALL
  SELECT n + 1, date(d, '-1 day'),
         m / (1 + 0.0002 + 0.048 * ((sin(n * 12.9898 + 1.0) * 43758.5453) - floor(sin(n * 12.9898 + 1.0) * 43758.5453) - 0.5)),
         s / (1 + 0.00025 + 0.3 * 0.048 * ((sin(n * 12.9898 + 1.0) * 43758.5453) - floor(sin(n * 12.9898 + 1.0) * 43758.5453) - 0.5)
                + 0.002 * ((sin(n * 78.233) * 43758.5453) - floor(sin(n * 78.233) * 43758.5453) - 0.5))
  FROM back WHERE d > '2023-01-03'
)
INSERT INTO demo_index_walk SELECT d, m, s FROM back;

-- Open weekdays only (run.sh writes the calendar's holidays first); the
-- server's own days are left to the synchronisation. The previous close is
-- the close of the open day before (the volatility windows
-- take their returns from it), the first day's its own.
INSERT OR IGNORE INTO daily_quote (Date, SecuCode, SecuName, Open, High, Low, Close, PreClose, OpDatetime, Source)
SELECT replace(d, '-', ''), '000905.SH', '中证500', round(m, 2), round(m * 1.006, 2), round(m * 0.994, 2), round(m, 2),
       round(coalesce(p, m), 2), d || ' 16:00:00', 'demo'
FROM (SELECT d, m, lag(m) OVER (ORDER BY d) AS p FROM demo_index_walk WHERE strftime('%w', d) NOT IN ('0', '6')
      AND replace(d, '-', '') NOT IN (SELECT date FROM trade_calendar WHERE TradeDayOrNot = '否'))
WHERE d < '2023-12-29';

INSERT OR IGNORE INTO daily_quote_index (Date, SecuCode, Close, OpDatetime)
SELECT replace(d, '-', ''), 'SB500', round(s, 4), d || ' 16:30:00'
FROM demo_index_walk
WHERE strftime('%w', d) NOT IN ('0', '6')
  AND replace(d, '-', '') NOT IN (SELECT date FROM trade_calendar WHERE TradeDayOrNot = '否');

INSERT OR IGNORE INTO trade_calendar_list (name, region, financialcenter, Exchange, OpDatetime)
VALUES ('CAL_CNY', '中国', '上海', 'SSE', '2023-12-01 09:00:00');

WITH RECURSIVE days(d) AS (
  SELECT '2023-01-03'
  UNION ALL
  SELECT date(d, '+1 day') FROM days WHERE d < date('now', 'localtime', '+3 years')
)
INSERT OR IGNORE INTO trade_calendar (calendarname, date, TradeDayOrNot, Remark, OpDatetime)
SELECT 'CAL_CNY', replace(d, '-', ''), '是', '', '2023-12-01 09:00:00'
FROM days
WHERE strftime('%w', d) NOT IN ('0', '6');

DROP TABLE demo_index_walk;
