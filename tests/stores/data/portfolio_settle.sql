-- Leaf rows of three dates. Columns: date, node, IsTrade, values 1 to 16.
-- 20210615 also holds a stale computed row of node 2 and a row of a node
-- that is not in the tree.
INSERT INTO account_portfolio_settle VALUES (20210615, 10, '1', 100, 1, 2, 3, 1.5, 0.12345, 0.5, 0.25, 0.125, 10, 1, 2, 3, 4, 5, 1.25);
INSERT INTO account_portfolio_settle VALUES (20210615, 11, '1', 50, 1, 2, 3, 2.5, 0.00001, 0.5, 0.25, 0.125, 20, 1, 2, 3, 4, 5, -0.25);
INSERT INTO account_portfolio_settle VALUES (20210615, 12, '1', 9, 0, 0, 0, 0.5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO account_portfolio_settle VALUES (20210615, 2, '0', 999, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO account_portfolio_settle VALUES (20210615, 77, '1', 5, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO account_portfolio_settle VALUES (20210614, 10, '1', 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO account_portfolio_settle VALUES (20210614, 11, '1', 8, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
INSERT INTO account_portfolio_settle VALUES (20210616, 10, '1', 100, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
