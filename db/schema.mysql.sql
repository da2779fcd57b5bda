-- MariaDB / MySQL schema of the workstation (InnoDB, utf8mb4).

-- Securities and contracts (read by position, 11 columns).
CREATE TABLE secu_basic_info (
  InnerCode BIGINT NOT NULL,
  ProductClass VARCHAR(16) NOT NULL DEFAULT '',
  SecuCode VARCHAR(32) NOT NULL DEFAULT '',
  Exchange VARCHAR(16) NOT NULL DEFAULT '',
  SecuName VARCHAR(64) NOT NULL DEFAULT '',
  SimCode VARCHAR(32) NOT NULL DEFAULT '',
  ExtraValue DOUBLE NOT NULL DEFAULT 0,
  Multiplier INT NOT NULL DEFAULT 1,
  PriceTick DOUBLE NOT NULL DEFAULT 0,
  DeliveryDate INT NOT NULL DEFAULT 0,
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (InnerCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Daily quotes, 17 columns in this order.
CREATE TABLE daily_quote (
  Date VARCHAR(10) NOT NULL,
  SecuCode VARCHAR(32) NOT NULL,
  SecuName VARCHAR(64) NOT NULL DEFAULT '',
  Open DOUBLE NULL,
  High DOUBLE NULL,
  Low DOUBLE NULL,
  Close DOUBLE NULL,
  PreClose DOUBLE NULL,
  Settle DOUBLE NULL,
  PreSettle DOUBLE NULL,
  IOPV DOUBLE NULL,
  Volume BIGINT NULL,
  Amount DOUBLE NULL,
  Deal BIGINT NULL,
  Interest BIGINT NULL,
  OpDatetime VARCHAR(19) NULL,
  Source VARCHAR(32) NULL,
  PRIMARY KEY (Date, SecuCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Tips of the day.
CREATE TABLE tip (
  NO INT NOT NULL,
  tip TEXT NULL,
  PRIMARY KEY (NO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Exchanges and trading venues, 10 columns in this order.
CREATE TABLE exchange (
  InnerCode INT NOT NULL,
  InternalMarketCode VARCHAR(32) NOT NULL,
  ChineseFullName VARCHAR(128) NOT NULL DEFAULT '',
  Place VARCHAR(16) NOT NULL DEFAULT '',
  UndrlygTradgPlc VARCHAR(16) NOT NULL DEFAULT '',
  UndrlygAssetTradgPlc VARCHAR(32) NOT NULL DEFAULT '',
  TargetTradingPlaces VARCHAR(16) NOT NULL DEFAULT '',
  InternalMarketAbbr VARCHAR(64) NOT NULL DEFAULT '',
  EnglishFullName VARCHAR(128) NOT NULL DEFAULT '',
  CalendarName VARCHAR(64) NULL,
  PRIMARY KEY (InnerCode),
  UNIQUE KEY uk_exchange_market_code (InternalMarketCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Login users, 21 columns in this order.
CREATE TABLE account_user_login (
  UserID VARCHAR(64) NOT NULL,
  UserName VARCHAR(64) NOT NULL DEFAULT '',
  NickName VARCHAR(64) NOT NULL DEFAULT '',
  password VARCHAR(64) NOT NULL DEFAULT '',
  TradingPermission VARCHAR(8) NOT NULL DEFAULT '',
  Role VARCHAR(16) NOT NULL DEFAULT '',
  State VARCHAR(16) NOT NULL DEFAULT '',
  created VARCHAR(16) NOT NULL DEFAULT '',
  Disabled VARCHAR(8) NOT NULL DEFAULT '',
  operator VARCHAR(64) NOT NULL DEFAULT '',
  IsRejected VARCHAR(8) NOT NULL DEFAULT '',
  BlackList TEXT NULL,
  WechatNO VARCHAR(64) NOT NULL DEFAULT '',
  Email VARCHAR(128) NOT NULL DEFAULT '',
  CardPic MEDIUMTEXT NULL,
  VERSION VARCHAR(32) NOT NULL DEFAULT '0',
  Expire VARCHAR(16) NOT NULL DEFAULT '',
  AccessList TEXT NULL,
  LastLogin DATETIME NULL,
  DownloadLimit INT NOT NULL DEFAULT 1000,
  Remark TEXT NULL,
  PRIMARY KEY (UserID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Books, 12 columns in this order.
CREATE TABLE book (
  BookID INT NOT NULL,
  BookType VARCHAR(16) NOT NULL DEFAULT '',
  BookName VARCHAR(64) NOT NULL DEFAULT '',
  BookAccount INT NOT NULL DEFAULT 0,
  Division VARCHAR(64) NOT NULL DEFAULT '',
  Trader VARCHAR(64) NOT NULL DEFAULT '',
  NonTrader VARCHAR(255) NOT NULL DEFAULT '',
  Memo VARCHAR(255) NOT NULL DEFAULT '',
  CreateTime VARCHAR(19) NOT NULL DEFAULT '',
  Status VARCHAR(16) NOT NULL DEFAULT '',
  ModeExposure VARCHAR(32) NOT NULL DEFAULT '',
  Operation VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (BookID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Executing departments of counterparties, 8 columns in this order.
CREATE TABLE client_basic_info (
  ClientID VARCHAR(32) NOT NULL,
  CounterpartyID VARCHAR(32) NOT NULL DEFAULT '',
  ClientName VARCHAR(128) NOT NULL DEFAULT '',
  ClientAccount INT NOT NULL DEFAULT 0,
  ClientType VARCHAR(16) NOT NULL DEFAULT '',
  ClientState VARCHAR(16) NOT NULL DEFAULT '',
  ClientManagerNo VARCHAR(64) NOT NULL DEFAULT '',
  SalesNo VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (ClientID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Structure catalogue with payoff pictures.
CREATE TABLE structure_info (
  name VARCHAR(64) NOT NULL,
  payoff_pic MEDIUMBLOB NULL,
  term TEXT NULL,
  market TEXT NULL,
  risk TEXT NULL,
  risk_level VARCHAR(32) NULL,
  feature TEXT NULL,
  PRIMARY KEY (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Named parameters of a trade's leg.
CREATE TABLE option_structure_tier (
  TradeID VARCHAR(32) NOT NULL,
  ParamName VARCHAR(64) NOT NULL,
  ParamValue VARCHAR(255) NULL,
  PRIMARY KEY (TradeID, ParamName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Parameter catalogue of the structures (one row per structure and parameter).
CREATE TABLE structure_param_list_clean (
  Type varchar(64) NOT NULL,
  Param varchar(64) NOT NULL,
  NO int DEFAULT NULL,
  DefaultValue varchar(255) DEFAULT NULL,
  Flag varchar(8) DEFAULT NULL,
  MustReply varchar(8) DEFAULT NULL,
  CanInquiry varchar(8) DEFAULT NULL,
  ParamType varchar(8) DEFAULT NULL,
  IsStrike varchar(8) DEFAULT NULL,
  IsProperty varchar(8) DEFAULT NULL,
  PRIMARY KEY (Type, Param)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Physical (broker counter) accounts, 22 columns in this order.
CREATE TABLE account_physical (
  Account INT NOT NULL,
  AccountName VARCHAR(64) NOT NULL DEFAULT '',
  Division VARCHAR(16) NOT NULL DEFAULT '',
  AccountState VARCHAR(16) NOT NULL DEFAULT '',
  FundTotal DOUBLE NULL,
  CounterAddress VARCHAR(255) NOT NULL DEFAULT '',
  CounterType VARCHAR(32) NOT NULL DEFAULT '',
  DefaultChild VARCHAR(32) NOT NULL DEFAULT '',
  BrokerID VARCHAR(32) NOT NULL DEFAULT '',
  BrokerName VARCHAR(64) NOT NULL DEFAULT '',
  LoginID VARCHAR(64) NOT NULL DEFAULT '',
  LoginPassword VARCHAR(64) NOT NULL DEFAULT '',
  TradePort VARCHAR(16) NOT NULL DEFAULT '',
  QuotePort VARCHAR(16) NOT NULL DEFAULT '',
  FundAccountCode VARCHAR(64) NOT NULL DEFAULT '',
  SecurityAccountCode VARCHAR(64) NOT NULL DEFAULT '',
  PortfolioCode VARCHAR(64) NOT NULL DEFAULT '',
  AppID VARCHAR(64) NOT NULL DEFAULT '',
  AuthCode VARCHAR(255) NOT NULL DEFAULT '',
  EstablishedDate VARCHAR(16) NOT NULL DEFAULT '',
  Remark VARCHAR(255) NOT NULL DEFAULT '',
  Projects TEXT NULL,
  KEY idx_account_physical (Account)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Links of trade accounts to physical accounts, 3 columns in this order.
CREATE TABLE account_child_fund (
  Account INT NOT NULL,
  Division VARCHAR(16) NOT NULL DEFAULT '',
  ParentAccount INT NOT NULL DEFAULT 0,
  KEY idx_account_child_fund (Account),
  KEY idx_account_child_fund_parent (ParentAccount)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Trade accounts of each login user: user, account, binding date yyyymmdd.
CREATE TABLE account_user (
  User VARCHAR(64) NOT NULL,
  ClientAccount INT NOT NULL,
  BindDate INT NOT NULL DEFAULT 0,
  KEY idx_account_user (User)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock fund lines by trade date ("0": the running lines), 23 columns in this order.
CREATE TABLE fund_account_stock (
  TradeDate VARCHAR(16) NOT NULL,
  Account INT NOT NULL,
  SecurityFundAccountCode VARCHAR(64) NOT NULL DEFAULT '',
  FundBalanceCurrent DOUBLE NULL,
  FrozenAmount DOUBLE NULL,
  PendingAmount DOUBLE NULL,
  FundAvail DOUBLE NULL,
  TradeAmount DOUBLE NULL,
  DepositWithdrawal DOUBLE NULL,
  FundBalanceLast DOUBLE NULL,
  StockMarketValue DOUBLE NULL,
  AdjustAmount DOUBLE NULL,
  TotalAsset DOUBLE NULL,
  TotalFee DOUBLE NULL,
  StampTax DOUBLE NULL,
  Brokerage DOUBLE NULL,
  TransferFee DOUBLE NULL,
  ManagementFee DOUBLE NULL,
  CommissionFee DOUBLE NULL,
  OtherFee DOUBLE NULL,
  DueInterest DOUBLE NULL,
  ActualInterest DOUBLE NULL,
  Currency VARCHAR(16) NOT NULL DEFAULT 'RMB',
  KEY idx_fund_account_stock (TradeDate, Account)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Futures and options fund lines by trade date, 32 columns in this order.
CREATE TABLE fund_account_fut_opt (
  Account INT NOT NULL,
  TradeDate VARCHAR(16) NOT NULL,
  BalanceBeginPerDay DOUBLE NULL,
  BalanceBeginPerDeal DOUBLE NULL,
  DepositWithdrawal DOUBLE NULL,
  PLPerDay DOUBLE NULL,
  PLPerDeal DOUBLE NULL,
  AccumPLPerDeal DOUBLE NULL,
  ExercisePL DOUBLE NULL,
  Commission DOUBLE NULL,
  TradingFee DOUBLE NULL,
  ExerciseFee DOUBLE NULL,
  DeliveryFee DOUBLE NULL,
  PremiumTotal DOUBLE NULL,
  PremiumReceived DOUBLE NULL,
  PremiumPaid DOUBLE NULL,
  MonetaryOffsetAmount DOUBLE NULL,
  NonMonetaryOffsetAmount DOUBLE NULL,
  MarginOccupied DOUBLE NULL,
  DeliveryMargin DOUBLE NULL,
  BalanceClosePerDay DOUBLE NULL,
  BalanceClosePerDeal DOUBLE NULL,
  MarketValue_long DOUBLE NULL,
  MarketValue_short DOUBLE NULL,
  MarketValue_equity DOUBLE NULL,
  ClientEquity DOUBLE NULL,
  MonetaryFund DOUBLE NULL,
  FundAvail DOUBLE NULL,
  RiskDegree DOUBLE NULL,
  MarginCall DOUBLE NULL,
  FrozenFund DOUBLE NULL,
  Currency VARCHAR(16) NOT NULL DEFAULT 'RMB',
  KEY idx_fund_account_fut_opt (TradeDate, Account)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Stock position lines by trade date, 17 columns in this order.
CREATE TABLE position_stock (
  TradeDate VARCHAR(16) NOT NULL,
  Account VARCHAR(16) NOT NULL,
  StockFundAccountNo VARCHAR(64) NOT NULL DEFAULT '',
  TradingCode VARCHAR(64) NOT NULL DEFAULT '',
  SecurityAccountCode VARCHAR(64) NOT NULL DEFAULT '',
  SecuCode VARCHAR(32) NOT NULL DEFAULT '',
  SecuName VARCHAR(64) NOT NULL DEFAULT '',
  Position INT NOT NULL DEFAULT 0,
  Available INT NOT NULL DEFAULT 0,
  FrozenQuantity INT NOT NULL DEFAULT 0,
  PendingQuantity INT NOT NULL DEFAULT 0,
  Cost DOUBLE NULL,
  Close DOUBLE NULL,
  PreClose DOUBLE NULL,
  FloatingPL DOUBLE NULL,
  MarketValue DOUBLE NULL,
  FrozenMarketValue DOUBLE NULL,
  KEY idx_position_stock (TradeDate, Account)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Futures and options position lines by trade date, 22 columns in this order.
CREATE TABLE position_fut_opt (
  TradeDate VARCHAR(16) NOT NULL,
  Account VARCHAR(16) NOT NULL,
  SecurityFundAccountCode VARCHAR(64) NOT NULL DEFAULT '',
  TradingCode VARCHAR(64) NOT NULL DEFAULT '',
  SecurityAccountCode VARCHAR(64) NOT NULL DEFAULT '',
  SecuCode VARCHAR(32) NOT NULL DEFAULT '',
  Direction VARCHAR(8) NOT NULL DEFAULT '',
  Hedge VARCHAR(8) NOT NULL DEFAULT '',
  Position DOUBLE NULL,
  Frozen DOUBLE NULL,
  Available DOUBLE NULL,
  Margin DOUBLE NULL,
  Cost DOUBLE NULL,
  PreSettle DOUBLE NULL,
  Settle DOUBLE NULL,
  FloatingPLDaily DOUBLE NULL,
  FloatingPLDeal DOUBLE NULL,
  MarketValue DOUBLE NULL,
  OptionType VARCHAR(8) NOT NULL DEFAULT '',
  Strike DOUBLE NULL,
  UndrlygCode VARCHAR(32) NOT NULL DEFAULT '',
  Covered VARCHAR(8) NOT NULL DEFAULT '',
  KEY idx_position_fut_opt (TradeDate, Account)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Products (futures products and option families), 18 columns read by position.
CREATE TABLE info_type (
  ClassCode VARCHAR(16) NOT NULL,
  ClassAbbr VARCHAR(16) NOT NULL DEFAULT '',
  ClassName VARCHAR(32) NOT NULL DEFAULT '',
  ClassType VARCHAR(32) NOT NULL DEFAULT '',
  Exchange VARCHAR(16) NOT NULL DEFAULT '',
  Contract VARCHAR(32) NOT NULL DEFAULT '',
  Multiplier INT NOT NULL DEFAULT 0,
  TradingUnit VARCHAR(32) NOT NULL DEFAULT '',
  QuoteUnit VARCHAR(64) NOT NULL DEFAULT '',
  PriceTick VARCHAR(64) NOT NULL DEFAULT '',
  ContractMonth VARCHAR(64) NOT NULL DEFAULT '',
  TradingTime VARCHAR(128) NOT NULL DEFAULT '',
  DeliveryType VARCHAR(16) NOT NULL DEFAULT '',
  DeliveryPlace VARCHAR(16) NOT NULL DEFAULT '',
  DeliveryGrade VARCHAR(16) NOT NULL DEFAULT '',
  DeliveryUnit VARCHAR(8) NOT NULL DEFAULT '',
  NightTrading VARCHAR(8) NOT NULL DEFAULT '',
  Inhouse VARCHAR(8) NOT NULL DEFAULT '',
  KEY idx_info_type_class (ClassCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Named trade calendars, 5 columns in this order.
CREATE TABLE trade_calendar_list (
  name VARCHAR(64) NOT NULL,
  region VARCHAR(64) NOT NULL DEFAULT '',
  financialcenter VARCHAR(64) NOT NULL DEFAULT '',
  Exchange VARCHAR(128) NOT NULL DEFAULT '',
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Days of the named calendars, 5 columns in this order. TradeDayOrNot is
-- "是" for a trading day.
CREATE TABLE trade_calendar (
  calendarname VARCHAR(64) NOT NULL,
  date VARCHAR(8) NOT NULL,
  TradeDayOrNot VARCHAR(8) NOT NULL DEFAULT '',
  Remark VARCHAR(128) NOT NULL DEFAULT '',
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (calendarname, date),
  CONSTRAINT fk_trade_calendar_list FOREIGN KEY (calendarname) REFERENCES trade_calendar_list (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
