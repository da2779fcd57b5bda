-- Margin rates of the effect cases: IF2106 at 0.12 for account 10001, the
-- 50ETF call at 5000 a contract for every account (account 0).
INSERT INTO info_margin (Account, Date, Instrument, Margin1, Margin2) VALUES (10001, 20210601, 'IF2106', 0.12, 0.12);
INSERT INTO info_margin (Account, Date, Instrument, Margin1, Margin2) VALUES (0, 20210601, '10003000', 5000, 5000);
