-- Portfolio tree 1 > 2 > {10, 11} and 3 > 12. Rows of children come before
-- their parent's row; 11 is stored twice under 2; 12 first names parent 2
-- and is then moved under 3. 20 sits under 99, which has no row. 30 and 31
-- are each other's parents, 32 is its own parent, 40 hangs under that cycle.
INSERT INTO account_portfolio VALUES (10, '账户10', 65, 2, 1);
INSERT INTO account_portfolio VALUES (1, '总组合', 80, 0, 0);
INSERT INTO account_portfolio VALUES (11, '账户11', 65, 2, 1);
INSERT INTO account_portfolio VALUES (12, '账户12', 65, 2, 1);
INSERT INTO account_portfolio VALUES (2, '子组合', 80, 1, 0);
INSERT INTO account_portfolio VALUES (11, '账户11 bis', 66, 2, 1);
INSERT INTO account_portfolio VALUES (3, '另一组合', 80, 0, 0);
INSERT INTO account_portfolio VALUES (12, '账户12', 65, 3, 1);
INSERT INTO account_portfolio VALUES (20, 'orphan', 65, 99, 1);
INSERT INTO account_portfolio VALUES (30, 'c30', 80, 31, 0);
INSERT INTO account_portfolio VALUES (31, 'c31', 80, 30, 0);
INSERT INTO account_portfolio VALUES (32, 'self', 80, 32, 0);
INSERT INTO account_portfolio VALUES (40, 'acct40', 65, 31, 1);
