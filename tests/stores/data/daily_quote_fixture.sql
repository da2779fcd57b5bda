-- Daily quotes of a stock (rows out of date order), of another stock and of
-- two CFFEX contracts of IF that trade on the same days: the product series
-- takes the larger volume per day, on a tie the contract loaded first (IF2106).
INSERT INTO daily_quote VALUES ('20210106', '600000.SH', 'PF', 10.3, 10.5, 10.1, 10.4, 10.2, 0, 0, 0, 3000, 31200, 30, 0, '2021-01-06 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210104', '600000.SH', 'PF', 10.0, 10.2, 9.9, 10.1, 9.95, 0, 0, 0, 1000, 10100, 10, 0, '2021-01-04 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210108', '600000.SH', 'PF', 10.5, 10.6, 10.4, 10.6, 10.4, 0, 0, 0, 5000, 53000, 50, 0, '2021-01-08 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210105', '600000.SH', 'PF', 10.1, 10.3, 10.0, 10.2, 10.1, 0, 0, 0, 2000, 20400, 20, 0, '2021-01-05 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210104', '000001.SZ', 'PA', 20.0, 20.0, 20.0, 20.0, 20.0, 0, 0, 0, 100, 2000, 1, 0, '2021-01-04 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210104', 'IF2106.CFE', 'IF2106', 5000, 5010, 4990, 5004, 5000, 5004, 5000, 0, 100, 1, 1, 2001, '2021-01-04 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210105', 'IF2106.CFE', 'IF2106', 5000, 5010, 4990, 5005, 5000, 5005, 5004, 0, 80, 1, 1, 2002, '2021-01-05 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210106', 'IF2106.CFE', 'IF2106', 5000, 5010, 4990, 5006, 5000, 5006, 5005, 0, 90, 1, 1, 2003, '2021-01-06 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210104', 'IF2107.CFE', 'IF2107', 6000, 6010, 5990, 6004, 6000, 6004, 6000, 0, 50, 1, 1, 3001, '2021-01-04 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210105', 'IF2107.CFE', 'IF2107', 6000, 6010, 5990, 6005, 6000, 6005, 6004, 0, 120, 1, 1, 3002, '2021-01-05 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210106', 'IF2107.CFE', 'IF2107', 6000, 6010, 5990, 6006, 6000, 6006, 6005, 0, 90, 1, 1, 3003, '2021-01-06 16:00:00', 'own');
INSERT INTO daily_quote VALUES ('20210107', 'IF2107.CFE', 'IF2107', 6000, 6010, 5990, 6007, 6000, 6007, 6006, 0, 10, 1, 1, 3004, '2021-01-07 16:00:00', 'own');
