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
  -- A nick name names one user (the chat addresses users by it); empty
  -- names are many. Invisible: positional reads see the 21 columns.
  NickNameKey VARCHAR(64) AS (NULLIF(NickName, '')) PERSISTENT INVISIBLE,
  PRIMARY KEY (UserID),
  UNIQUE KEY uk_account_user_nick (NickNameKey)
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
  ParamValue TEXT NULL,
  PRIMARY KEY (TradeID, ParamName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- OTC trades: terms, 27 columns in this order (inserts are positional).
CREATE TABLE transaction_info (
  TradeID VARCHAR(32) NOT NULL,
  BookID VARCHAR(32) NOT NULL DEFAULT '',
  CounterpartyID VARCHAR(64) NOT NULL DEFAULT '',
  ClientAccount INT NOT NULL DEFAULT 0,
  TradeStatus VARCHAR(32) NOT NULL DEFAULT '',
  Direction VARCHAR(16) NOT NULL DEFAULT '',
  OperationType VARCHAR(16) NOT NULL DEFAULT '',
  LegNO VARCHAR(16) NOT NULL DEFAULT '',
  ConfirmationDate VARCHAR(16) NOT NULL DEFAULT '',
  StartDate VARCHAR(16) NOT NULL DEFAULT '',
  ExpirationDate VARCHAR(16) NOT NULL DEFAULT '',
  SettlementDate VARCHAR(16) NOT NULL DEFAULT '',
  InstrumentType VARCHAR(32) NOT NULL DEFAULT '',
  UndrlygAssetNum INT NOT NULL DEFAULT 0,
  UndrlygAssetContract VARCHAR(32) NOT NULL DEFAULT '',
  UndrlygAssetType VARCHAR(16) NOT NULL DEFAULT '',
  UndrlygAssetCategory VARCHAR(16) NOT NULL DEFAULT '',
  UndrlygAssetName VARCHAR(64) NOT NULL DEFAULT '',
  UndrlygAssetTradgPlc VARCHAR(16) NOT NULL DEFAULT '',
  UndrlygAssetCurrency VARCHAR(16) NOT NULL DEFAULT '',
  UndrlygAssetQty VARCHAR(255) NULL,
  NotinalPrincipleAmt DOUBLE NULL,
  ParticipationRate DOUBLE NULL,
  Leverage DOUBLE NULL,
  PriceQuotation VARCHAR(32) NOT NULL DEFAULT '',
  SettlementDays INT NOT NULL DEFAULT 0,
  Remark VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (TradeID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- OTC trades: confirmation and book data, 17 columns in this order.
CREATE TABLE transaction_asso_info (
  TradeID VARCHAR(32) NOT NULL,
  CounterpartyID VARCHAR(64) NOT NULL DEFAULT '',
  ContractAmount DOUBLE NULL,
  PriceSymbol VARCHAR(16) NOT NULL DEFAULT '',
  ConfirmStatus VARCHAR(16) NOT NULL DEFAULT '0',
  ConfirmationID VARCHAR(64) NOT NULL DEFAULT '',
  BookID INT NOT NULL DEFAULT 0,
  MasterAgreement VARCHAR(64) NOT NULL DEFAULT '',
  SupplementAgreement VARCHAR(64) NOT NULL DEFAULT '',
  Currency VARCHAR(16) NOT NULL DEFAULT '',
  SettlementCurrency VARCHAR(16) NOT NULL DEFAULT '',
  ExchangeRate DOUBLE NULL,
  Trader VARCHAR(64) NOT NULL DEFAULT '',
  Reviewer VARCHAR(64) NOT NULL DEFAULT '',
  Channel VARCHAR(64) NOT NULL DEFAULT '',
  Sales VARCHAR(64) NOT NULL DEFAULT '',
  Remark VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (TradeID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- OTC trades: the product leg, 12 columns in this order.
CREATE TABLE option_structure (
  TradeID VARCHAR(32) NOT NULL,
  UndrlygAssetInitialPrice DOUBLE NULL,
  ExerciseDate VARCHAR(16) NOT NULL DEFAULT '',
  ExerciseApproach VARCHAR(32) NOT NULL DEFAULT '',
  OptionDirection VARCHAR(16) NOT NULL DEFAULT '',
  OptionStructureType VARCHAR(64) NOT NULL DEFAULT '',
  Annualized VARCHAR(16) NOT NULL DEFAULT '',
  ExercisePrice DOUBLE NULL,
  NonAnnualOptionFee DOUBLE NULL,
  InitialValue DOUBLE NULL,
  OptionValuePerShare DOUBLE NULL,
  Volatility DOUBLE NULL,
  PRIMARY KEY (TradeID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- OTC trades: terminations (close-outs), 17 columns in this order.
CREATE TABLE termination_info (
  TradeID VARCHAR(32) NOT NULL,
  SettlementID VARCHAR(32) NOT NULL,
  TerminationType VARCHAR(32) NOT NULL DEFAULT '',
  TerminationDate VARCHAR(16) NOT NULL DEFAULT '',
  TerminationPrice VARCHAR(32) NULL,
  TerminationPL DOUBLE NULL,
  TerminationQty VARCHAR(255) NULL,
  TerminationNotionalAmt DOUBLE NULL,
  CurrentNotionalAmt DOUBLE NULL,
  TerminationVolatility DOUBLE NULL,
  TerminationFee DOUBLE NULL,
  SettleDate VARCHAR(16) NULL,
  TerminationRatio DOUBLE NULL,
  PaymentDirection VARCHAR(32) NULL,
  Operator VARCHAR(64) NULL,
  Reviewer VARCHAR(64) NULL,
  Remark VARCHAR(255) NULL,
  PRIMARY KEY (SettlementID),
  KEY idx_termination_trade (TradeID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- OTC trades: daily clearing results.
CREATE TABLE otc_clear_detail (
  TradeID VARCHAR(32) NOT NULL,
  Date VARCHAR(16) NOT NULL,
  TradeState VARCHAR(32) NOT NULL DEFAULT '',
  UndrlygAssetCurrentPrice DOUBLE NULL,
  CurrentNotinalPrincipleAmt DOUBLE NULL,
  CurrentUndrlygAssetQty DOUBLE NULL,
  CurrentValuePerShare DOUBLE NULL,
  Volatility DOUBLE NULL,
  CurrentValue DOUBLE NULL,
  PendingPL DOUBLE NULL,
  CumTerminationAmt DOUBLE NULL,
  CumTermUndrlygAssetQty DOUBLE NULL,
  RiskFreeReturnRate DOUBLE NULL,
  DiscountRate DOUBLE NULL,
  Delta DOUBLE NULL,
  DeltaCash DOUBLE NULL,
  Gamma DOUBLE NULL,
  GammaCash DOUBLE NULL,
  Vega DOUBLE NULL,
  Theta DOUBLE NULL,
  Rho DOUBLE NULL,
  TerminationValuePerShare DOUBLE NULL,
  TerminationAmt DOUBLE NULL,
  RealizedPL DOUBLE NULL,
  TerminationTimes INT NULL,
  PRIMARY KEY (TradeID, Date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Products run by the desk, 6 text columns in this order.
CREATE TABLE product_info (
  ProductNo VARCHAR(64) NOT NULL,
  ProductName VARCHAR(128) NOT NULL DEFAULT '',
  ProductState VARCHAR(32) NOT NULL DEFAULT '',
  ProductType VARCHAR(64) NOT NULL DEFAULT '',
  EstablishedDate VARCHAR(16) NOT NULL DEFAULT '',
  BookAccount VARCHAR(16) NOT NULL DEFAULT '',
  PRIMARY KEY (ProductNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Calendars; a day row must name a calendar of this list.
CREATE TABLE trade_calendar_list (
  name VARCHAR(64) NOT NULL,
  region VARCHAR(64) NOT NULL DEFAULT '',
  financialcenter VARCHAR(64) NOT NULL DEFAULT '',
  Exchange VARCHAR(128) NOT NULL DEFAULT '',
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Days of the calendars, 5 text columns in this order.
CREATE TABLE trade_calendar (
  calendarname VARCHAR(64) NOT NULL,
  date VARCHAR(8) NOT NULL,
  TradeDayOrNot VARCHAR(8) NOT NULL DEFAULT '',
  Remark VARCHAR(128) NOT NULL DEFAULT '',
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (calendarname, date),
  CONSTRAINT fk_trade_calendar_list FOREIGN KEY (calendarname) REFERENCES trade_calendar_list (name)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Choice lists: NO numbers the list, value orders its items, the fifth column is the item text.
CREATE TABLE enumeration_dict (
  NO INT NOT NULL,
  value INT NOT NULL,
  ListName VARCHAR(64) NOT NULL DEFAULT '',
  ItemCode VARCHAR(64) NOT NULL DEFAULT '',
  ItemText VARCHAR(128) NOT NULL DEFAULT '',
  PRIMARY KEY (NO, value)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Requests for quote, 11 text columns in this order.
CREATE TABLE inquiry (
  InquiryNO VARCHAR(32) NOT NULL,
  PriceNO VARCHAR(32) NOT NULL DEFAULT '',
  UnderlierCode VARCHAR(32) NOT NULL DEFAULT '',
  UnderlierName VARCHAR(64) NOT NULL DEFAULT '',
  Struct VARCHAR(64) NOT NULL DEFAULT '',
  Term VARCHAR(16) NOT NULL DEFAULT '',
  Notional VARCHAR(32) NOT NULL DEFAULT '',
  Param TEXT NULL,
  Direction VARCHAR(8) NOT NULL DEFAULT '',
  Initiator VARCHAR(64) NOT NULL DEFAULT '',
  InquiryTime VARCHAR(32) NOT NULL DEFAULT '',
  PRIMARY KEY (InquiryNO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Responses to requests for quote, 8 columns in this order.
CREATE TABLE response (
  ResponseNO INT NOT NULL AUTO_INCREMENT,
  InquiryNO VARCHAR(32) NOT NULL DEFAULT '',
  CounterParty VARCHAR(128) NOT NULL DEFAULT '',
  responsetime VARCHAR(32) NOT NULL DEFAULT '',
  responsetype VARCHAR(16) NOT NULL DEFAULT '',
  param TEXT NULL,
  response VARCHAR(255) NULL,
  notional DOUBLE NULL,
  PRIMARY KEY (ResponseNO)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Dividend-rate curves, 5 columns in this order.
CREATE TABLE dividend_rate (
  UndrlygSecuCode VARCHAR(32) NOT NULL,
  Source VARCHAR(64) NOT NULL,
  Date VARCHAR(8) NOT NULL,
  Duration VARCHAR(8) NOT NULL,
  InterestRate DOUBLE NULL,
  PRIMARY KEY (UndrlygSecuCode, Source, Date, Duration)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Risk-free-rate curves, 5 columns in this order.
CREATE TABLE risk_free_rate (
  ClassAbbr VARCHAR(32) NOT NULL,
  Source VARCHAR(64) NOT NULL,
  Date VARCHAR(8) NOT NULL,
  Duration VARCHAR(8) NOT NULL,
  InterestRate DOUBLE NULL,
  PRIMARY KEY (ClassAbbr, Source, Date, Duration)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Volatility surfaces, 7 columns in this order.
CREATE TABLE volatility_surface (
  UndrlygSecuCode VARCHAR(32) NOT NULL,
  Date VARCHAR(8) NOT NULL,
  Source VARCHAR(64) NOT NULL,
  Scenario VARCHAR(32) NOT NULL DEFAULT '',
  Duration VARCHAR(8) NOT NULL,
  UndrlygPrice DOUBLE NOT NULL,
  Volatility DOUBLE NULL,
  PRIMARY KEY (UndrlygSecuCode, Date, Source, Duration, UndrlygPrice)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Margin rates per account and security (account 0 stands for every account).
CREATE TABLE info_margin (
  Account INT NOT NULL,
  Date INT NOT NULL,
  Instrument VARCHAR(32) NOT NULL,
  Margin1 DOUBLE NULL,
  Margin2 DOUBLE NULL,
  PRIMARY KEY (Account, Date, Instrument)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Fees per account and security, 8 columns in this order.
CREATE TABLE info_fee (
  Account INT NOT NULL,
  Date DATE NOT NULL,
  Type INT NOT NULL DEFAULT 0,
  Security VARCHAR(32) NOT NULL,
  Method INT NOT NULL DEFAULT 0,
  Fee1 DOUBLE NULL,
  Fee2 DOUBLE NULL,
  Fee3 DOUBLE NULL,
  PRIMARY KEY (Account, Date, Security)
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

-- The simulated exchange's day: each order's latest state and each fill, as
-- the records travel on the wire, by trading day (yyyymmdd). ForCounter 1: a
-- fill the exchange made, which the broker counter books as well, waiting for
-- the counter's answer (kept past its day until answered); 2: answered.
-- Closed: the part of such a close-first fill that closed (-1: not split);
-- UserName: the user who held its account, under whom it goes.
-- Close*: what the fill's closing part took off its line as it met it (its
-- contracts, their open value and margin, and of them today's part), so that
-- a night session's close can be taken off the lines of the day that ended;
-- CloseQuantity -1: not kept.
CREATE TABLE sim_day_order (
  TradeDate INT NOT NULL,
  OrderId BIGINT NOT NULL,
  Account INT NOT NULL,
  Status INT NOT NULL,
  Record BLOB NOT NULL,
  PRIMARY KEY (TradeDate, OrderId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

CREATE TABLE sim_day_trade (
  TradeDate INT NOT NULL,
  Source INT NOT NULL,
  TradeNo INT NOT NULL,
  OrderId BIGINT NOT NULL,
  Account INT NOT NULL,
  Record BLOB NOT NULL,
  ForCounter INT NOT NULL DEFAULT 0,
  Closed INT NOT NULL DEFAULT -1,
  UserName VARCHAR(64) NOT NULL DEFAULT '',
  CloseQuantity INT NOT NULL DEFAULT -1,
  CloseCost DOUBLE NOT NULL DEFAULT 0,
  CloseMargin DOUBLE NOT NULL DEFAULT 0,
  CloseTodayQuantity INT NOT NULL DEFAULT 0,
  CloseTodayCost DOUBLE NOT NULL DEFAULT 0,
  CloseTodayMargin DOUBLE NOT NULL DEFAULT 0,
  PRIMARY KEY (TradeDate, Source, TradeNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The reason of a refused order of the day (a TradeError record).
CREATE TABLE sim_day_error (
  TradeDate INT NOT NULL,
  OrderId BIGINT NOT NULL,
  Record BLOB NOT NULL,
  PRIMARY KEY (TradeDate, OrderId)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The trading day whose settled state the running lines (trade date 0) of an
-- account hold: a start on a later day settles them first.
CREATE TABLE sim_running_day (
  Account INT NOT NULL PRIMARY KEY,
  TradeDate INT NOT NULL,
  SettledDay INT NOT NULL DEFAULT 0
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Today's part of each running line by trading day: of a futures or options
-- line the contracts opened today with their cost and margin, of a stock line
-- the shares bought today (sellable from the next day).
CREATE TABLE sim_day_line (
  TradeDate INT NOT NULL,
  Account INT NOT NULL,
  Instrument BIGINT NOT NULL,
  Slot INT NOT NULL,
  Quantity INT NOT NULL,
  Cost DOUBLE NOT NULL,
  Margin DOUBLE NOT NULL,
  PRIMARY KEY (TradeDate, Account, Instrument, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The late settlement of a running line, claimed once: the line of the
-- running day (TradeDate) settled at the closes of SettledDay by the
-- workstation that stored it first.
CREATE TABLE sim_late_line (
  TradeDate INT NOT NULL,
  Account INT NOT NULL,
  Instrument BIGINT NOT NULL,
  Slot INT NOT NULL,
  SettledDay INT NOT NULL,
  PRIMARY KEY (TradeDate, Account, Instrument, Slot)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- The hedge lines' settings and day (count, last hedge time) by trading day
-- (yyyymmdd), book account and underlying: a start on the same day takes
-- them up again. Settings is a JSON object.
CREATE TABLE hedge_line_day (
  TradeDate INT NOT NULL,
  Account INT NOT NULL,
  Underlying BIGINT NOT NULL,
  Settings TEXT NOT NULL,
  PRIMARY KEY (TradeDate, Account, Underlying)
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

-- Per-user settings: one row per user and key ("local_config" holds the program's own).
CREATE TABLE user_config (
  user VARCHAR(64) NOT NULL,
  parameterName VARCHAR(64) NOT NULL,
  parameter TEXT NOT NULL,
  PRIMARY KEY (user, parameterName)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Synchronisations of server tables: code, local save time, the newest change
-- time the batch brought (the next synchronisation starts after it), remark.
CREATE TABLE sync_log (
  OpCode INT NOT NULL,
  SaveDatetime DATETIME NOT NULL,
  RecordDatetime DATETIME NULL,
  Remark VARCHAR(255) NOT NULL DEFAULT '',
  KEY idx_sync_log_code (OpCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Theoretical values of vanilla options: historical volatility, then calls at
-- 100% and 110% and puts at 100% and 90%, each over 1M, 2M, 3M, 6M and 1Y.
CREATE TABLE vanilla_evaluation (
  Date VARCHAR(10) NOT NULL,
  SecuCode VARCHAR(32) NOT NULL,
  SecuName VARCHAR(64) NOT NULL DEFAULT '',
  HV_1M DOUBLE NULL, HV_2M DOUBLE NULL, HV_3M DOUBLE NULL, HV_6M DOUBLE NULL, HV_1Y DOUBLE NULL,
  C100_1M DOUBLE NULL, C100_2M DOUBLE NULL, C100_3M DOUBLE NULL, C100_6M DOUBLE NULL, C100_1Y DOUBLE NULL,
  C110_1M DOUBLE NULL, C110_2M DOUBLE NULL, C110_3M DOUBLE NULL, C110_6M DOUBLE NULL, C110_1Y DOUBLE NULL,
  P100_1M DOUBLE NULL, P100_2M DOUBLE NULL, P100_3M DOUBLE NULL, P100_6M DOUBLE NULL, P100_1Y DOUBLE NULL,
  P90_1M DOUBLE NULL, P90_2M DOUBLE NULL, P90_3M DOUBLE NULL, P90_6M DOUBLE NULL, P90_1Y DOUBLE NULL,
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (Date, SecuCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Closing values of the snowball indexes.
CREATE TABLE daily_quote_index (
  Date VARCHAR(10) NOT NULL,
  SecuCode VARCHAR(32) NOT NULL,
  Close DOUBLE NULL,
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (Date, SecuCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Correlations and betas between assets.
CREATE TABLE correlation (
  date VARCHAR(10) NOT NULL,
  origin VARCHAR(32) NOT NULL,
  target VARCHAR(32) NOT NULL,
  corr DOUBLE NULL,
  beta DOUBLE NULL,
  is_default INT NULL,
  OpDatetime VARCHAR(19) NOT NULL DEFAULT '',
  PRIMARY KEY (date, origin, target)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Counterparties (11 text columns, inserted positionally).
CREATE TABLE counterparty_basic_info (
  CounterpartyID VARCHAR(32) NOT NULL,
  CounterpartyIdentity VARCHAR(32) NOT NULL DEFAULT '',
  CounterpartyPro VARCHAR(64) NOT NULL DEFAULT '',
  CounterpartyProType VARCHAR(64) NOT NULL DEFAULT '',
  CounterpartyName VARCHAR(128) NOT NULL DEFAULT '',
  CounterpartyCode VARCHAR(64) NOT NULL DEFAULT '',
  NFICode VARCHAR(64) NOT NULL DEFAULT '',
  CounterpartyRegCap VARCHAR(32) NOT NULL DEFAULT '',
  CounterpartyState VARCHAR(16) NOT NULL DEFAULT '',
  FundManagerRegNo VARCHAR(64) NOT NULL DEFAULT '',
  Remark VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (CounterpartyID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Trade (child) accounts: number, a text every writer leaves empty, fund amount.
CREATE TABLE account_child (
  Account INT NOT NULL,
  Remark VARCHAR(64) NOT NULL DEFAULT '',
  Fund DECIMAL(20,2) DEFAULT NULL,
  PRIMARY KEY (Account)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Daily clearing figures of a book (the columns the product funds report reads).
CREATE TABLE book_clear (
  BookID INT NOT NULL,
  Date VARCHAR(16) NOT NULL,
  CurrentNotinalPrincipleAmt DOUBLE NULL,
  DeltaCash DOUBLE NULL,
  GammaCash DOUBLE NULL,
  PRIMARY KEY (BookID, Date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Portfolio tree: leaves are trading accounts; parent 0 marks a top-level portfolio.
-- Ids are not unique by constraint: the tree reader copes with repeated rows.
CREATE TABLE account_portfolio (
  PortfolioID INT NOT NULL,
  PortfolioName VARCHAR(64) NOT NULL DEFAULT '',
  Mark INT NOT NULL DEFAULT 0,
  ParentID INT NOT NULL DEFAULT 0,
  NodeKind INT NOT NULL DEFAULT 0,
  KEY idx_account_portfolio (PortfolioID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Settlement figures of portfolio nodes by date, 19 columns in this order
-- (IsTrade "0": an inner node's row written by the settlement).
CREATE TABLE account_portfolio_settle (
  date INT NOT NULL,
  PortfolioID INT NOT NULL,
  IsTrade CHAR(1) NOT NULL DEFAULT '1',
  Value1 DOUBLE NULL,
  Value2 DOUBLE NULL,
  Value3 DOUBLE NULL,
  Value4 DOUBLE NULL,
  Value5 DOUBLE NULL,
  Value6 DOUBLE NULL,
  Value7 DOUBLE NULL,
  Value8 DOUBLE NULL,
  Value9 DOUBLE NULL,
  Value10 DOUBLE NULL,
  DeltaPL DOUBLE NULL,
  GammaPL DOUBLE NULL,
  VegaPL DOUBLE NULL,
  ThetaPL DOUBLE NULL,
  RhoPL DOUBLE NULL,
  ResidualPL DOUBLE NULL,
  KEY idx_account_portfolio_settle (date, PortfolioID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- OTC trades: observations of a trade by trading day, 15 columns in this
-- order (knocked out / knocked in on that day: "是").
CREATE TABLE observation_state (
  id INT NOT NULL AUTO_INCREMENT,
  tradeid VARCHAR(32) NOT NULL,
  date VARCHAR(16) NOT NULL,
  UndrlygSecuCode VARCHAR(32) NOT NULL DEFAULT '',
  StructureType VARCHAR(32) NOT NULL DEFAULT '',
  ObservationType VARCHAR(32) NOT NULL DEFAULT '',
  KnockedOut VARCHAR(8) NOT NULL DEFAULT '',
  KnockedIn VARCHAR(8) NOT NULL DEFAULT '',
  Status VARCHAR(32) NOT NULL DEFAULT '',
  Operator VARCHAR(64) NOT NULL DEFAULT '',
  Remark VARCHAR(255) NOT NULL DEFAULT '',
  ClosePrice DOUBLE NULL,
  KnockOutLevel DOUBLE NULL,
  KnockInLevel DOUBLE NULL,
  Coupon DOUBLE NULL,
  PRIMARY KEY (id),
  KEY idx_observation_state_trade (tradeid, date)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- ======================================================================
-- The window subsystems' tables, each under its own heading.
-- ======================================================================

-- == OTC trades and products ==

-- Fund movements booked by the reconciliation, six columns written by position.
CREATE TABLE other_fund (
  Date INT NOT NULL,
  Account INT NOT NULL,
  AccountType VARCHAR(32) NOT NULL DEFAULT '',
  Kind VARCHAR(32) NOT NULL DEFAULT '',
  Amount DOUBLE,
  Remark VARCHAR(256) NOT NULL DEFAULT ''
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- One line per change of an OTC trade table (close-outs write one each);
-- inserts are positional, the id assigned by the database.
CREATE TABLE log_otc_revision (
  Id INT NOT NULL AUTO_INCREMENT,
  RevisionCode VARCHAR(64) NOT NULL DEFAULT '',
  TableName VARCHAR(64) NOT NULL DEFAULT '',
  KeyColumn VARCHAR(64) NOT NULL DEFAULT '',
  KeyValue VARCHAR(64) NOT NULL DEFAULT '',
  ColumnName VARCHAR(64) NOT NULL DEFAULT '',
  OldValue VARCHAR(512) NOT NULL DEFAULT '',
  NewValue VARCHAR(512) NOT NULL DEFAULT '',
  BizKey VARCHAR(64) NOT NULL DEFAULT '',
  BizValue VARCHAR(64) NOT NULL DEFAULT '',
  Remark VARCHAR(512) NOT NULL DEFAULT '',
  RevisionTime VARCHAR(64) NOT NULL DEFAULT '',
  BizDate VARCHAR(64) NOT NULL DEFAULT '',
  PRIMARY KEY (Id)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- (end of OTC trades and products)

-- == Structured-product pricing tools ==

-- (end of structured-product pricing tools)

-- == Market data ==

-- (end of market data)

-- == Reference data ==

-- Listed stock options: date (yyyymmdd), code, short name, multiplier.
CREATE TABLE info_stock_option (
  Date INT NOT NULL,
  SecuCode VARCHAR(32) NOT NULL,
  SecuAbbr VARCHAR(64) NOT NULL DEFAULT '',
  Multiplier INT NOT NULL DEFAULT 0,
  PRIMARY KEY (Date, SecuCode)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- Products a counterparty manages, one row per product number.
CREATE TABLE counterparty_product_info (
  CounterpartyID VARCHAR(32) NOT NULL DEFAULT '',
  ProductNo VARCHAR(64) NOT NULL,
  ProductName VARCHAR(128) NOT NULL DEFAULT '',
  ProductType VARCHAR(64) NOT NULL DEFAULT '',
  Custodian VARCHAR(128) NOT NULL DEFAULT '',
  ProductManager VARCHAR(128) NOT NULL DEFAULT '',
  SetupDate VARCHAR(8) NOT NULL DEFAULT '',
  Extra1 VARCHAR(128) NOT NULL DEFAULT '',
  Extra2 VARCHAR(128) NOT NULL DEFAULT '',
  Extra3 VARCHAR(128) NOT NULL DEFAULT '',
  Extra4 VARCHAR(128) NOT NULL DEFAULT '',
  PRIMARY KEY (ProductNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- An exchange names the calendar that governs it; such a calendar cannot be deleted.
ALTER TABLE exchange ADD CONSTRAINT fk_exchange_calendar
  FOREIGN KEY (CalendarName) REFERENCES trade_calendar_list (name);

-- (end of reference data)

-- == Quotes, inquiries and chat ==

-- (end of quotes, inquiries and chat)

-- == Trading desk ==

-- Deals kept for clearing, one per deal; 16 columns in this order. Written
-- as texts; DealVolume read back as an integer.
CREATE TABLE transactions (
  TradeDate VARCHAR(16) NOT NULL,
  FundAccountCode VARCHAR(32) NOT NULL,
  SecuCode VARCHAR(32) NOT NULL,
  Action VARCHAR(16) NOT NULL,
  Property VARCHAR(16) NULL,
  Hedge VARCHAR(16) NULL,
  DealVolume INT NOT NULL DEFAULT 0,
  DealPrice VARCHAR(32) NULL,
  OrderNo VARCHAR(32) NULL,
  TransNo VARCHAR(64) NOT NULL,
  TransTime VARCHAR(16) NULL,
  Reserved1 VARCHAR(64) NULL,
  GroupNo VARCHAR(32) NULL,
  StrategyNo VARCHAR(32) NULL,
  Reserved2 VARCHAR(64) NULL,
  Reserved3 VARCHAR(64) NULL,
  PRIMARY KEY (TradeDate, FundAccountCode, Action, TransNo)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- (end of trading desk)

-- == Desk risk and hedging ==

-- (end of desk risk and hedging)

-- == Administration ==

-- User log: id, user, MAC, IP, operation, disk serial, processor id, time (8 columns in this order).
CREATE TABLE log_user (
  id INT NOT NULL AUTO_INCREMENT,
  user VARCHAR(64) NOT NULL DEFAULT '',
  Mac VARCHAR(64) NOT NULL DEFAULT '',
  IP VARCHAR(64) NOT NULL DEFAULT '',
  Operation VARCHAR(512) NOT NULL DEFAULT '',
  HD VARCHAR(128) NOT NULL DEFAULT '',
  CPU VARCHAR(64) NOT NULL DEFAULT '',
  OpTime DATETIME NULL,
  PRIMARY KEY (id),
  KEY idx_log_user (user)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;

-- (end of administration)
