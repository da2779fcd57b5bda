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
