-- OTC trades of the loading tests (valuation day 20240306, previous trading day 20240305).
-- Legs: vanilla calls and puts, one row per parameter.
insert into option_structure_tier values ('T1', '交易', '买');
insert into option_structure_tier values ('T1', '名义本金', '1000000');
insert into option_structure_tier values ('T1', '期初价格', '10');
insert into option_structure_tier values ('T1', '起始日', '20240102');
insert into option_structure_tier values ('T1', '到期日', '20240702');
insert into option_structure_tier values ('T1', '结构', '香草');
insert into option_structure_tier values ('T1', '行权价', '10');
insert into option_structure_tier values ('T1', '方向', '看涨');
insert into option_structure_tier values ('T1', '行权方式', '欧式');
insert into option_structure_tier values ('T2', '交易', '卖');
insert into option_structure_tier values ('T2', '名义本金', '500000');
insert into option_structure_tier values ('T2', '期初价格', '20');
insert into option_structure_tier values ('T2', '起始日', '20240102');
insert into option_structure_tier values ('T2', '到期日', '20240702');
insert into option_structure_tier values ('T2', '结构', '香草');
insert into option_structure_tier values ('T2', '行权价', '20');
insert into option_structure_tier values ('T2', '方向', '看跌');
insert into option_structure_tier values ('T2', '行权方式', '欧式');
insert into option_structure_tier values ('T2', '已经敲入', '否');
insert into option_structure_tier values ('T3', '交易', '买');
insert into option_structure_tier values ('T3', '名义本金', '100000');
insert into option_structure_tier values ('T3', '期初价格', '10');
insert into option_structure_tier values ('T3', '起始日', '20240102');
insert into option_structure_tier values ('T3', '到期日', '20240702');
insert into option_structure_tier values ('T3', '结构', '香草');
insert into option_structure_tier values ('T3', '行权价', '10');
insert into option_structure_tier values ('T3', '方向', '看涨');
insert into option_structure_tier values ('T3', '行权方式', '欧式');
insert into option_structure_tier values ('T4', '交易', '买');
insert into option_structure_tier values ('T4', '名义本金', '100000');
insert into option_structure_tier values ('T4', '期初价格', '10');
insert into option_structure_tier values ('T4', '起始日', '20240102');
insert into option_structure_tier values ('T4', '到期日', '20240702');
insert into option_structure_tier values ('T4', '结构', '香草');
insert into option_structure_tier values ('T4', '行权价', '10');
insert into option_structure_tier values ('T4', '方向', '看涨');
insert into option_structure_tier values ('T4', '行权方式', '欧式');
insert into option_structure_tier values ('T5', '交易', '买');
insert into option_structure_tier values ('T5', '名义本金', '100000');
insert into option_structure_tier values ('T5', '期初价格', '10');
insert into option_structure_tier values ('T5', '起始日', '20240102');
insert into option_structure_tier values ('T5', '到期日', '20240702');
insert into option_structure_tier values ('T5', '结构', '香草');
insert into option_structure_tier values ('T5', '行权价', '10');
insert into option_structure_tier values ('T5', '方向', '看涨');
insert into option_structure_tier values ('T5', '行权方式', '欧式');
insert into option_structure_tier values ('T5', '已经敲入', '否');
insert into option_structure_tier values ('T6', '交易', '买');
insert into option_structure_tier values ('T6', '名义本金', '100000');
insert into option_structure_tier values ('T6', '期初价格', '10');
insert into option_structure_tier values ('T6', '起始日', '20240102');
insert into option_structure_tier values ('T6', '到期日', '20240702');
insert into option_structure_tier values ('T6', '结构', '香草');
insert into option_structure_tier values ('T6', '行权价', '10');
insert into option_structure_tier values ('T6', '方向', '看涨');
insert into option_structure_tier values ('T6', '行权方式', '欧式');
insert into option_structure_tier values ('T6', '已经敲入', '否');
insert into option_structure_tier values ('T7', '交易', '买');
insert into option_structure_tier values ('T7', '名义本金', '300000');
insert into option_structure_tier values ('T7', '期初价格', '10');
insert into option_structure_tier values ('T7', '起始日', '20240102');
insert into option_structure_tier values ('T7', '到期日', '20240702');
insert into option_structure_tier values ('T7', '结构', '香草');
insert into option_structure_tier values ('T7', '行权价', '10');
insert into option_structure_tier values ('T7', '方向', '看涨');
insert into option_structure_tier values ('T7', '行权方式', '欧式');
insert into option_structure_tier values ('T9', '交易', '买');
insert into option_structure_tier values ('T9', '名义本金', '100000');
insert into option_structure_tier values ('T9', '期初价格', '10');
insert into option_structure_tier values ('T9', '起始日', '20240102');
insert into option_structure_tier values ('T9', '到期日', '20240702');
insert into option_structure_tier values ('T9', '结构', '香草');
insert into option_structure_tier values ('T9', '行权价', '10');
insert into option_structure_tier values ('T9', '方向', '看涨');
insert into option_structure_tier values ('T9', '行权方式', '欧式');

-- Bookings: T1 an own trade of the desk, the others client trades, T4 none (not listed), T8
-- without a leg.
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T1', '7', '买', 'SELF');
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T2', '8', '卖', '-');
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T3', '9', '买', '-');
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T5', '8', '买', '-');
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T6', '8', '买', '-');
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T7', '8', '买', '-');
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T8', '8', '买', '-');
insert into transaction_info (TradeID, BookID, Direction, OperationType) values ('T9', '8', '买', '-');

-- Books 7 and 8 in use, 9 stopped.
insert into book (BookID, BookType, BookName, BookAccount, Status) values (7, '交易', 'desk', 7, '正常');
insert into book (BookID, BookType, BookName, BookAccount, Status) values (8, '交易', 'clients', 8, '正常');
insert into book (BookID, BookType, BookName, BookAccount, Status) values (9, '交易', 'closed', 9, '停用');

-- Observations: T2 knocked in yesterday, T5 knocked out yesterday, T6 observed on another day
-- only, T9 (no knocked-in parameter) marked knocked out but never looked up.
insert into observation_state (tradeid, date, KnockedOut, KnockedIn) values ('T2', '20240305', '否', '是');
insert into observation_state (tradeid, date, KnockedOut, KnockedIn) values ('T5', '20240305', '是', '否');
insert into observation_state (tradeid, date, KnockedOut, KnockedIn) values ('T6', '20240304', '是', '是');
insert into observation_state (tradeid, date, KnockedOut, KnockedIn) values ('T9', '20240305', '是', '是');

-- Terminations: T1 two up to today and one later, T7 its whole notional.
insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationNotionalAmt) values ('T1', 'TS1', '20240201', 100000);
insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationNotionalAmt) values ('T1', 'TS2', '20240306', 50000);
insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationNotionalAmt) values ('T1', 'TS3', '20240307', 70000);
insert into termination_info (TradeID, SettlementID, TerminationDate, TerminationNotionalAmt) values ('T7', 'TS4', '20240220', 300000);
