-- Local SQLite schema of the workstation.

-- Securities and contracts (read by position, 11 columns).
CREATE TABLE secu_basic_info (
  InnerCode INTEGER NOT NULL PRIMARY KEY,
  ProductClass TEXT NOT NULL DEFAULT '',
  SecuCode TEXT NOT NULL DEFAULT '',
  Exchange TEXT NOT NULL DEFAULT '',
  SecuName TEXT NOT NULL DEFAULT '',
  SimCode TEXT NOT NULL DEFAULT '',
  ExtraValue REAL NOT NULL DEFAULT 0,
  Multiplier INTEGER NOT NULL DEFAULT 1,
  PriceTick REAL NOT NULL DEFAULT 0,
  DeliveryDate INTEGER NOT NULL DEFAULT 0,
  OpDatetime TEXT NOT NULL DEFAULT ''
);

-- Daily quotes, 17 columns in this order.
CREATE TABLE daily_quote (
  Date TEXT NOT NULL,
  SecuCode TEXT NOT NULL,
  SecuName TEXT NOT NULL DEFAULT '',
  Open REAL,
  High REAL,
  Low REAL,
  Close REAL,
  PreClose REAL,
  Settle REAL,
  PreSettle REAL,
  IOPV REAL,
  Volume INTEGER,
  Amount REAL,
  Deal INTEGER,
  Interest INTEGER,
  OpDatetime TEXT,
  Source TEXT,
  PRIMARY KEY (Date, SecuCode)
);

-- Tips of the day.
CREATE TABLE tip (
  NO INTEGER NOT NULL PRIMARY KEY,
  tip TEXT
);

-- Exchanges and trading venues, 10 columns in this order.
CREATE TABLE exchange (
  InnerCode INTEGER NOT NULL PRIMARY KEY,
  InternalMarketCode TEXT NOT NULL UNIQUE,
  ChineseFullName TEXT NOT NULL DEFAULT '',
  Place TEXT NOT NULL DEFAULT '',
  UndrlygTradgPlc TEXT NOT NULL DEFAULT '',
  UndrlygAssetTradgPlc TEXT NOT NULL DEFAULT '',
  TargetTradingPlaces TEXT NOT NULL DEFAULT '',
  InternalMarketAbbr TEXT NOT NULL DEFAULT '',
  EnglishFullName TEXT NOT NULL DEFAULT '',
  CalendarName TEXT
);

-- Login users, 21 columns in this order.
CREATE TABLE account_user_login (
  UserID TEXT NOT NULL PRIMARY KEY,
  UserName TEXT NOT NULL DEFAULT '',
  NickName TEXT NOT NULL DEFAULT '',
  password TEXT NOT NULL DEFAULT '',
  TradingPermission TEXT NOT NULL DEFAULT '',
  Role TEXT NOT NULL DEFAULT '',
  State TEXT NOT NULL DEFAULT '',
  created TEXT NOT NULL DEFAULT '',
  Disabled TEXT NOT NULL DEFAULT '',
  operator TEXT NOT NULL DEFAULT '',
  IsRejected TEXT NOT NULL DEFAULT '',
  BlackList TEXT,
  WechatNO TEXT NOT NULL DEFAULT '',
  Email TEXT NOT NULL DEFAULT '',
  CardPic TEXT,
  VERSION TEXT NOT NULL DEFAULT '0',
  Expire TEXT NOT NULL DEFAULT '',
  AccessList TEXT,
  LastLogin TEXT,
  DownloadLimit INTEGER NOT NULL DEFAULT 1000,
  Remark TEXT
);

-- Books, 12 columns in this order.
CREATE TABLE book (
  BookID INTEGER NOT NULL PRIMARY KEY,
  BookType TEXT NOT NULL DEFAULT '',
  BookName TEXT NOT NULL DEFAULT '',
  BookAccount INTEGER NOT NULL DEFAULT 0,
  Division TEXT NOT NULL DEFAULT '',
  Trader TEXT NOT NULL DEFAULT '',
  NonTrader TEXT NOT NULL DEFAULT '',
  Memo TEXT NOT NULL DEFAULT '',
  CreateTime TEXT NOT NULL DEFAULT '',
  Status TEXT NOT NULL DEFAULT '',
  ModeExposure TEXT NOT NULL DEFAULT '',
  Operation TEXT NOT NULL DEFAULT ''
);

-- Executing departments of counterparties, 8 columns in this order.
CREATE TABLE client_basic_info (
  ClientID TEXT NOT NULL PRIMARY KEY,
  CounterpartyID TEXT NOT NULL DEFAULT '',
  ClientName TEXT NOT NULL DEFAULT '',
  ClientAccount INTEGER NOT NULL DEFAULT 0,
  ClientType TEXT NOT NULL DEFAULT '',
  ClientState TEXT NOT NULL DEFAULT '',
  ClientManagerNo TEXT NOT NULL DEFAULT '',
  SalesNo TEXT NOT NULL DEFAULT ''
);

-- Structure catalogue with payoff pictures.
CREATE TABLE structure_info (
  name TEXT NOT NULL PRIMARY KEY,
  payoff_pic BLOB,
  term TEXT,
  market TEXT,
  risk TEXT,
  risk_level TEXT,
  feature TEXT
);

-- Named parameters of a trade's leg.
CREATE TABLE option_structure_tier (
  TradeID TEXT NOT NULL,
  ParamName TEXT NOT NULL,
  ParamValue TEXT,
  PRIMARY KEY (TradeID, ParamName)
);

-- Parameter catalogue of the structures (one row per structure and parameter).
CREATE TABLE structure_param_list_clean (
  Type TEXT NOT NULL,
  Param TEXT NOT NULL,
  NO INTEGER,
  DefaultValue TEXT,
  Flag TEXT,
  MustReply TEXT,
  CanInquiry TEXT,
  ParamType TEXT,
  IsStrike TEXT,
  IsProperty TEXT,
  PRIMARY KEY (Type, Param)
);

-- Physical (broker counter) accounts, 22 columns in this order.
CREATE TABLE account_physical (
  Account INTEGER NOT NULL,
  AccountName TEXT NOT NULL DEFAULT '',
  Division TEXT NOT NULL DEFAULT '',
  AccountState TEXT NOT NULL DEFAULT '',
  FundTotal REAL,
  CounterAddress TEXT NOT NULL DEFAULT '',
  CounterType TEXT NOT NULL DEFAULT '',
  DefaultChild TEXT NOT NULL DEFAULT '',
  BrokerID TEXT NOT NULL DEFAULT '',
  BrokerName TEXT NOT NULL DEFAULT '',
  LoginID TEXT NOT NULL DEFAULT '',
  LoginPassword TEXT NOT NULL DEFAULT '',
  TradePort TEXT NOT NULL DEFAULT '',
  QuotePort TEXT NOT NULL DEFAULT '',
  FundAccountCode TEXT NOT NULL DEFAULT '',
  SecurityAccountCode TEXT NOT NULL DEFAULT '',
  PortfolioCode TEXT NOT NULL DEFAULT '',
  AppID TEXT NOT NULL DEFAULT '',
  AuthCode TEXT NOT NULL DEFAULT '',
  EstablishedDate TEXT NOT NULL DEFAULT '',
  Remark TEXT NOT NULL DEFAULT '',
  Projects TEXT
);

CREATE INDEX idx_account_physical ON account_physical (Account);

-- Links of trade accounts to physical accounts, 3 columns in this order.
CREATE TABLE account_child_fund (
  Account INTEGER NOT NULL,
  Division TEXT NOT NULL DEFAULT '',
  ParentAccount INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX idx_account_child_fund ON account_child_fund (Account);

CREATE INDEX idx_account_child_fund_parent ON account_child_fund (ParentAccount);

-- Trade accounts of each login user: user, account, binding date yyyymmdd.
CREATE TABLE account_user (
  User TEXT NOT NULL,
  ClientAccount INTEGER NOT NULL,
  BindDate INTEGER NOT NULL DEFAULT 0
);

CREATE INDEX idx_account_user ON account_user (User);

-- Stock fund lines by trade date ("0": the running lines), 23 columns in this order.
CREATE TABLE fund_account_stock (
  TradeDate TEXT NOT NULL,
  Account INTEGER NOT NULL,
  SecurityFundAccountCode TEXT NOT NULL DEFAULT '',
  FundBalanceCurrent REAL,
  FrozenAmount REAL,
  PendingAmount REAL,
  FundAvail REAL,
  TradeAmount REAL,
  DepositWithdrawal REAL,
  FundBalanceLast REAL,
  StockMarketValue REAL,
  AdjustAmount REAL,
  TotalAsset REAL,
  TotalFee REAL,
  StampTax REAL,
  Brokerage REAL,
  TransferFee REAL,
  ManagementFee REAL,
  CommissionFee REAL,
  OtherFee REAL,
  DueInterest REAL,
  ActualInterest REAL,
  Currency TEXT NOT NULL DEFAULT 'RMB'
);

CREATE INDEX idx_fund_account_stock ON fund_account_stock (TradeDate, Account);

-- Futures and options fund lines by trade date, 32 columns in this order.
CREATE TABLE fund_account_fut_opt (
  Account INTEGER NOT NULL,
  TradeDate TEXT NOT NULL,
  BalanceBeginPerDay REAL,
  BalanceBeginPerDeal REAL,
  DepositWithdrawal REAL,
  PLPerDay REAL,
  PLPerDeal REAL,
  AccumPLPerDeal REAL,
  ExercisePL REAL,
  Commission REAL,
  TradingFee REAL,
  ExerciseFee REAL,
  DeliveryFee REAL,
  PremiumTotal REAL,
  PremiumReceived REAL,
  PremiumPaid REAL,
  MonetaryOffsetAmount REAL,
  NonMonetaryOffsetAmount REAL,
  MarginOccupied REAL,
  DeliveryMargin REAL,
  BalanceClosePerDay REAL,
  BalanceClosePerDeal REAL,
  MarketValue_long REAL,
  MarketValue_short REAL,
  MarketValue_equity REAL,
  ClientEquity REAL,
  MonetaryFund REAL,
  FundAvail REAL,
  RiskDegree REAL,
  MarginCall REAL,
  FrozenFund REAL,
  Currency TEXT NOT NULL DEFAULT 'RMB'
);

CREATE INDEX idx_fund_account_fut_opt ON fund_account_fut_opt (TradeDate, Account);

-- Stock position lines by trade date, 17 columns in this order.
CREATE TABLE position_stock (
  TradeDate TEXT NOT NULL,
  Account TEXT NOT NULL,
  StockFundAccountNo TEXT NOT NULL DEFAULT '',
  TradingCode TEXT NOT NULL DEFAULT '',
  SecurityAccountCode TEXT NOT NULL DEFAULT '',
  SecuCode TEXT NOT NULL DEFAULT '',
  SecuName TEXT NOT NULL DEFAULT '',
  Position INTEGER NOT NULL DEFAULT 0,
  Available INTEGER NOT NULL DEFAULT 0,
  FrozenQuantity INTEGER NOT NULL DEFAULT 0,
  PendingQuantity INTEGER NOT NULL DEFAULT 0,
  Cost REAL,
  Close REAL,
  PreClose REAL,
  FloatingPL REAL,
  MarketValue REAL,
  FrozenMarketValue REAL
);

CREATE INDEX idx_position_stock ON position_stock (TradeDate, Account);

-- Futures and options position lines by trade date, 22 columns in this order.
CREATE TABLE position_fut_opt (
  TradeDate TEXT NOT NULL,
  Account TEXT NOT NULL,
  SecurityFundAccountCode TEXT NOT NULL DEFAULT '',
  TradingCode TEXT NOT NULL DEFAULT '',
  SecurityAccountCode TEXT NOT NULL DEFAULT '',
  SecuCode TEXT NOT NULL DEFAULT '',
  Direction TEXT NOT NULL DEFAULT '',
  Hedge TEXT NOT NULL DEFAULT '',
  Position REAL,
  Frozen REAL,
  Available REAL,
  Margin REAL,
  Cost REAL,
  PreSettle REAL,
  Settle REAL,
  FloatingPLDaily REAL,
  FloatingPLDeal REAL,
  MarketValue REAL,
  OptionType TEXT NOT NULL DEFAULT '',
  Strike REAL,
  UndrlygCode TEXT NOT NULL DEFAULT '',
  Covered TEXT NOT NULL DEFAULT ''
);

CREATE INDEX idx_position_fut_opt ON position_fut_opt (TradeDate, Account);

-- Products (futures products and option families), 18 columns read by position.
CREATE TABLE info_type (
  ClassCode TEXT NOT NULL,
  ClassAbbr TEXT NOT NULL DEFAULT '',
  ClassName TEXT NOT NULL DEFAULT '',
  ClassType TEXT NOT NULL DEFAULT '',
  Exchange TEXT NOT NULL DEFAULT '',
  Contract TEXT NOT NULL DEFAULT '',
  Multiplier INTEGER NOT NULL DEFAULT 0,
  TradingUnit TEXT NOT NULL DEFAULT '',
  QuoteUnit TEXT NOT NULL DEFAULT '',
  PriceTick TEXT NOT NULL DEFAULT '',
  ContractMonth TEXT NOT NULL DEFAULT '',
  TradingTime TEXT NOT NULL DEFAULT '',
  DeliveryType TEXT NOT NULL DEFAULT '',
  DeliveryPlace TEXT NOT NULL DEFAULT '',
  DeliveryGrade TEXT NOT NULL DEFAULT '',
  DeliveryUnit TEXT NOT NULL DEFAULT '',
  NightTrading TEXT NOT NULL DEFAULT '',
  Inhouse TEXT NOT NULL DEFAULT ''
);
CREATE INDEX idx_info_type_class ON info_type (ClassCode);

-- Named trade calendars, 5 columns in this order.
CREATE TABLE trade_calendar_list (
  name TEXT NOT NULL PRIMARY KEY,
  region TEXT NOT NULL DEFAULT '',
  financialcenter TEXT NOT NULL DEFAULT '',
  Exchange TEXT NOT NULL DEFAULT '',
  OpDatetime TEXT NOT NULL DEFAULT ''
);

-- Days of the named calendars, 5 columns in this order. TradeDayOrNot is
-- "是" for a trading day.
CREATE TABLE trade_calendar (
  calendarname TEXT NOT NULL REFERENCES trade_calendar_list (name),
  date TEXT NOT NULL,
  TradeDayOrNot TEXT NOT NULL DEFAULT '',
  Remark TEXT NOT NULL DEFAULT '',
  OpDatetime TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (calendarname, date)
);
