-- Rows behind the database-filled combo boxes.
INSERT INTO book (BookID, BookType, BookName, BookAccount) VALUES (1, '复制', 'B1', 100001);
INSERT INTO book (BookID, BookType, BookName, BookAccount) VALUES (2, '交易', 'B2', 100002);
INSERT INTO book (BookID, BookType, BookName, BookAccount) VALUES (3, '交易', 'B3', 100003);

INSERT INTO dividend_rate VALUES ('510050.SH', 'Wind', '20240102', '1M', 0.02);
INSERT INTO dividend_rate VALUES ('510050.SH', 'Manual', '20240102', '1M', 0.03);
INSERT INTO volatility_surface VALUES ('510050.SH', '20240102', 'Wind', '', '1M', 100, 0.2);
INSERT INTO volatility_surface VALUES ('510050.SH', '20240102', 'Bloomberg', '', '1M', 100, 0.21);
INSERT INTO risk_free_rate VALUES ('SHIBOR', 'Manual', '20240102', '1M', 0.02);
INSERT INTO risk_free_rate VALUES ('LPR', 'Manual', '20240102', '1Y', 0.035);

INSERT INTO inquiry (InquiryNO, Initiator) VALUES ('Q1', 'alice');
INSERT INTO inquiry (InquiryNO, Initiator) VALUES ('Q2', '');
INSERT INTO inquiry (InquiryNO, Initiator) VALUES ('Q3', 'bob');
INSERT INTO inquiry (InquiryNO, Initiator) VALUES ('Q4', 'alice');

INSERT INTO counterparty_basic_info (CounterpartyID, CounterpartyName) VALUES ('CP001', '甲资管');
INSERT INTO counterparty_basic_info (CounterpartyID, CounterpartyName) VALUES ('CP002', '乙投资');
INSERT INTO client_basic_info (ClientID, CounterpartyID, ClientName, ClientAccount) VALUES ('C1', 'CP001', '华泰证券衍生品部', 880001);
INSERT INTO client_basic_info (ClientID, CounterpartyID, ClientName, ClientAccount) VALUES ('C2', 'CP002', 'O''Neil 资本', 880002);

INSERT INTO account_physical (Account, AccountName, Division) VALUES (301001, '股票一', '股票');
INSERT INTO account_physical (Account, AccountName, Division) VALUES (302001, '期货一', '期货');

INSERT INTO account_child VALUES (20001, '', 10000000.00);
INSERT INTO account_child VALUES (20002, '', 5000000.00);

INSERT INTO account_user_login (UserID, TradingPermission) VALUES ('u1', '是');
INSERT INTO account_user_login (UserID, TradingPermission) VALUES ('u2', '否');
INSERT INTO account_user_login (UserID, TradingPermission) VALUES ('u3', '是');

INSERT INTO trade_calendar_list VALUES ('CAL_CNY', '中国', '上海', 'SSE', '');
INSERT INTO trade_calendar_list VALUES ('CAL_HKD', '香港', '香港', 'HKEX', '');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20210104', '是', '', '');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20220105', '是', '', '');
INSERT INTO trade_calendar VALUES ('CAL_CNY', '20220131', '是', '', '');
INSERT INTO trade_calendar VALUES ('CAL_HKD', '20200102', '是', '', '');
INSERT INTO trade_calendar VALUES ('CAL_HKD', '20200110', '是', '', '');

INSERT INTO exchange VALUES (83, 'SSE', '上海证券交易所', '上海', 'P1', 'P2', 'P3', '上交所', 'Shanghai Stock Exchange', 'CAL_CNY');

INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('通用', '标的代码', 1);
INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('定价', '波动率', 2);
INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('输出', '价格', 3);
INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('保留', '备用', 4);
INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('雪球', '敲出价', 5);
INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('雪球', '敲入价', 6);
INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('小雪球', '敲出价', 7);
INSERT INTO structure_param_list_clean (Type, Param, NO) VALUES ('鲨鱼鳍', '障碍价', 8);
