-- Local SQLite schema of the workstation.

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
