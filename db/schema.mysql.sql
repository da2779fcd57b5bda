-- MariaDB / MySQL schema of the workstation (InnoDB, utf8mb4).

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
