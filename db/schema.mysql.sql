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
