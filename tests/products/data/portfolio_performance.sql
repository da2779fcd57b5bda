-- Portfolio 1 with accounts 10001 and 10002; portfolio 5 alone. Leaf rows of
-- 20240105 (date, node, IsTrade, values 1 to 16).
INSERT INTO account_portfolio VALUES (1, '总组合', 80, 0, 0);
INSERT INTO account_portfolio VALUES (10001, '账户甲', 65, 1, 1);
INSERT INTO account_portfolio VALUES (10002, '账户乙', 65, 1, 1);
INSERT INTO account_portfolio VALUES (5, '空组合', 80, 0, 0);
INSERT INTO account_portfolio_settle VALUES (20240105, 10001, '1', 1000000, 0, 0, 0, 0, 1, 2, 3, 4, 5, 10, 20, 30, 40, 50, 60);
INSERT INTO account_portfolio_settle VALUES (20240105, 10002, '1', 234.5, 0, 0, 0, 0, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 6);
