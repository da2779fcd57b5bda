-- Seven books, five in use: two client books, two copy books and one of another type.
insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (1, '交易', '客户一号', 21, '正常', '标的分类');
insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (2, '交易', '客户二号', 22, '正常', '账户市值');
insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (3, '交易', '停用簿记', 26, '停用', '标的分类');
insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (4, '复制', '复制一号', 23, '正常', '标的分类');
insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (5, '复制', '复制二号', 24, '正常', '标的分类');
insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (6, '复制', '冻结簿记', 27, '冻结', '标的分类');
insert into book (BookID, BookType, BookName, BookAccount, Status, ModeExposure) values (7, '做市', '做市簿记', 25, '正常', '标的分类');

-- The product of trade account 10001.
insert into product_info (ProductNo, ProductName, ProductState, ProductType, EstablishedDate, BookAccount) values ('P1', '稳健一号', '正常', '私募', '20230101', '10001');
