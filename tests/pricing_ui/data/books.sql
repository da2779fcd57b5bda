-- A trading book (account 8), a copy book (account 9) and one client.
insert into book (BookID, BookType, BookName, BookAccount, Division, Trader, Status) values (1, '交易', '自营一', 8, '衍生品部', 'trader1', '正常');
insert into book (BookID, BookType, BookName, BookAccount, Division, Trader, Status) values (2, '复制', '复制一', 9, '衍生品部', 'trader2', '正常');
insert into client_basic_info values ('C1', 'CP01', '客户甲', 10005, '产品', '', '', '');
