-- Two named calendars. CAL_CNY's trading days (是) run over the turn of
-- 2020/2021 with the New Year holiday and a weekend inside; the rows are
-- inserted out of order. A calendar whose name holds a quote checks that the
-- name reaches the statement as one literal.
INSERT INTO trade_calendar_list VALUES ('CAL_CNY', 'CN', 'Shanghai', 'SSE;SZSE', '2021-01-01 00:00:00');
INSERT INTO trade_calendar_list VALUES ('CAL_HKD', 'HK', 'Hong Kong', 'SEHK', '2021-01-01 00:00:00');
INSERT INTO trade_calendar_list VALUES ('CAL_O''NEIL', 'XX', 'Nowhere', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210106', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20201230', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210111', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210104', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20201231', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210101', '否', '元旦', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210108', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210105', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210107', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_HKD', '20210102', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_HKD', '20210104', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_O''NEIL', '20210301', '是', '', '2021-01-01 00:00:00');
INSERT INTO trade_calendar VALUES ('CAL_O''NEIL', '20210302', '是', '', '2021-01-01 00:00:00');
