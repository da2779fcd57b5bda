-- Margin rates: an account's own rate, the rate of account 0 for everyone
-- else, two dates of one account and contract, and codes that no security
-- has (they share instrument 0 of their account; the one in force stands).
INSERT INTO info_margin VALUES (5, 20210601, 'IF2106.CFE', 0.12, 120000);
INSERT INTO info_margin VALUES (0, 20210601, 'IF2106.CFE', 0.15, 150000);
INSERT INTO info_margin VALUES (5, 20210601, '600000.SH', 0.3, 0);
INSERT INTO info_margin VALUES (0, 20210601, '000001.SZ', 0.4, 0);
INSERT INTO info_margin VALUES (8, 20210701, 'IF2107', 0.20, 0);
INSERT INTO info_margin VALUES (8, 20210601, 'IF2107', 0.25, 0);
INSERT INTO info_margin VALUES (9, 20210601, 'NO''SUCH', 0.5, 0);
INSERT INTO info_margin VALUES (9, 20210602, 'NOPE', 0.6, 0);
INSERT INTO info_fee VALUES (5, '20210601', 0, '600000.SH', 0, 0.0003, 5, 0.00002);
INSERT INTO info_fee VALUES (0, '20210601', 1, '600000.SH', 2, 0.0005, 5, 0);
INSERT INTO info_fee VALUES (5, '20210601', 0, 'IF2106.CFE', 0, 0.000023, 0, 0);
