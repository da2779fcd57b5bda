-- A portfolio tree: one company portfolio with a sub-portfolio over two trade accounts, and an empty one.
INSERT INTO account_portfolio VALUES (1, '公司组合', 0, 0, 1);
INSERT INTO account_portfolio VALUES (10, '子组合', 0, 1, 2);
INSERT INTO account_portfolio VALUES (1001, '账户甲', 0, 10, 3);
INSERT INTO account_portfolio VALUES (1002, '账户乙', 0, 10, 3);
INSERT INTO account_portfolio VALUES (2, '空组合', 0, 0, 1);
