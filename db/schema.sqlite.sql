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
-- A nick name names one user (the chat addresses users by it); empty names are many.
CREATE UNIQUE INDEX uk_account_user_nick ON account_user_login (NickName) WHERE NickName <> '';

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

-- OTC trades: terms, 27 columns in this order (inserts are positional).
CREATE TABLE transaction_info (
  TradeID TEXT NOT NULL,
  BookID TEXT NOT NULL DEFAULT '',
  CounterpartyID TEXT NOT NULL DEFAULT '',
  ClientAccount INTEGER NOT NULL DEFAULT 0,
  TradeStatus TEXT NOT NULL DEFAULT '',
  Direction TEXT NOT NULL DEFAULT '',
  OperationType TEXT NOT NULL DEFAULT '',
  LegNO TEXT NOT NULL DEFAULT '',
  ConfirmationDate TEXT NOT NULL DEFAULT '',
  StartDate TEXT NOT NULL DEFAULT '',
  ExpirationDate TEXT NOT NULL DEFAULT '',
  SettlementDate TEXT NOT NULL DEFAULT '',
  InstrumentType TEXT NOT NULL DEFAULT '',
  UndrlygAssetNum INTEGER NOT NULL DEFAULT 0,
  UndrlygAssetContract TEXT NOT NULL DEFAULT '',
  UndrlygAssetType TEXT NOT NULL DEFAULT '',
  UndrlygAssetCategory TEXT NOT NULL DEFAULT '',
  UndrlygAssetName TEXT NOT NULL DEFAULT '',
  UndrlygAssetTradgPlc TEXT NOT NULL DEFAULT '',
  UndrlygAssetCurrency TEXT NOT NULL DEFAULT '',
  UndrlygAssetQty TEXT,
  NotinalPrincipleAmt REAL,
  ParticipationRate REAL,
  Leverage REAL,
  PriceQuotation TEXT NOT NULL DEFAULT '',
  SettlementDays INTEGER NOT NULL DEFAULT 0,
  Remark TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (TradeID)
);

-- OTC trades: confirmation and book data, 17 columns in this order.
CREATE TABLE transaction_asso_info (
  TradeID TEXT NOT NULL,
  CounterpartyID TEXT NOT NULL DEFAULT '',
  ContractAmount REAL,
  PriceSymbol TEXT NOT NULL DEFAULT '',
  ConfirmStatus TEXT NOT NULL DEFAULT '0',
  ConfirmationID TEXT NOT NULL DEFAULT '',
  BookID INTEGER NOT NULL DEFAULT 0,
  MasterAgreement TEXT NOT NULL DEFAULT '',
  SupplementAgreement TEXT NOT NULL DEFAULT '',
  Currency TEXT NOT NULL DEFAULT '',
  SettlementCurrency TEXT NOT NULL DEFAULT '',
  ExchangeRate REAL,
  Trader TEXT NOT NULL DEFAULT '',
  Reviewer TEXT NOT NULL DEFAULT '',
  Channel TEXT NOT NULL DEFAULT '',
  Sales TEXT NOT NULL DEFAULT '',
  Remark TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (TradeID)
);

-- OTC trades: the product leg, 12 columns in this order.
CREATE TABLE option_structure (
  TradeID TEXT NOT NULL,
  UndrlygAssetInitialPrice REAL,
  ExerciseDate TEXT NOT NULL DEFAULT '',
  ExerciseApproach TEXT NOT NULL DEFAULT '',
  OptionDirection TEXT NOT NULL DEFAULT '',
  OptionStructureType TEXT NOT NULL DEFAULT '',
  Annualized TEXT NOT NULL DEFAULT '',
  ExercisePrice REAL,
  NonAnnualOptionFee REAL,
  InitialValue REAL,
  OptionValuePerShare REAL,
  Volatility REAL,
  PRIMARY KEY (TradeID)
);

-- OTC trades: terminations (close-outs), 17 columns in this order.
CREATE TABLE termination_info (
  TradeID TEXT NOT NULL,
  SettlementID TEXT NOT NULL,
  TerminationType TEXT NOT NULL DEFAULT '',
  TerminationDate TEXT NOT NULL DEFAULT '',
  TerminationPrice TEXT,
  TerminationPL REAL,
  TerminationQty TEXT,
  TerminationNotionalAmt REAL,
  CurrentNotionalAmt REAL,
  TerminationVolatility REAL,
  TerminationFee REAL,
  SettleDate TEXT,
  TerminationRatio REAL,
  PaymentDirection TEXT,
  Operator TEXT,
  Reviewer TEXT,
  Remark TEXT,
  PRIMARY KEY (SettlementID)
);
CREATE INDEX idx_termination_trade ON termination_info (TradeID);

-- OTC trades: daily clearing results.
CREATE TABLE otc_clear_detail (
  TradeID TEXT NOT NULL,
  Date TEXT NOT NULL,
  TradeState TEXT NOT NULL DEFAULT '',
  UndrlygAssetCurrentPrice REAL,
  CurrentNotinalPrincipleAmt REAL,
  CurrentUndrlygAssetQty REAL,
  CurrentValuePerShare REAL,
  Volatility REAL,
  CurrentValue REAL,
  PendingPL REAL,
  CumTerminationAmt REAL,
  CumTermUndrlygAssetQty REAL,
  RiskFreeReturnRate REAL,
  DiscountRate REAL,
  Delta REAL,
  DeltaCash REAL,
  Gamma REAL,
  GammaCash REAL,
  Vega REAL,
  Theta REAL,
  Rho REAL,
  TerminationValuePerShare REAL,
  TerminationAmt REAL,
  RealizedPL REAL,
  TerminationTimes INTEGER,
  PRIMARY KEY (TradeID, Date)
);

-- Products run by the desk, 6 text columns in this order.
CREATE TABLE product_info (
  ProductNo TEXT NOT NULL,
  ProductName TEXT NOT NULL DEFAULT '',
  ProductState TEXT NOT NULL DEFAULT '',
  ProductType TEXT NOT NULL DEFAULT '',
  EstablishedDate TEXT NOT NULL DEFAULT '',
  BookAccount TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (ProductNo)
);

-- Calendars; a day row must name a calendar of this list.
CREATE TABLE trade_calendar_list (
  name TEXT NOT NULL,
  region TEXT NOT NULL DEFAULT '',
  financialcenter TEXT NOT NULL DEFAULT '',
  Exchange TEXT NOT NULL DEFAULT '',
  OpDatetime TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (name)
);

-- Days of the calendars, 5 text columns in this order.
CREATE TABLE trade_calendar (
  calendarname TEXT NOT NULL,
  date TEXT NOT NULL,
  TradeDayOrNot TEXT NOT NULL DEFAULT '',
  Remark TEXT NOT NULL DEFAULT '',
  OpDatetime TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (calendarname, date),
  FOREIGN KEY (calendarname) REFERENCES trade_calendar_list (name)
);

-- Choice lists: NO numbers the list, value orders its items, the fifth column is the item text.
CREATE TABLE enumeration_dict (
  NO INTEGER NOT NULL,
  value INTEGER NOT NULL,
  ListName TEXT NOT NULL DEFAULT '',
  ItemCode TEXT NOT NULL DEFAULT '',
  ItemText TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (NO, value)
);

-- Requests for quote, 11 text columns in this order.
CREATE TABLE inquiry (
  InquiryNO TEXT NOT NULL,
  PriceNO TEXT NOT NULL DEFAULT '',
  UnderlierCode TEXT NOT NULL DEFAULT '',
  UnderlierName TEXT NOT NULL DEFAULT '',
  Struct TEXT NOT NULL DEFAULT '',
  Term TEXT NOT NULL DEFAULT '',
  Notional TEXT NOT NULL DEFAULT '',
  Param TEXT,
  Direction TEXT NOT NULL DEFAULT '',
  Initiator TEXT NOT NULL DEFAULT '',
  InquiryTime TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (InquiryNO)
);

-- Responses to requests for quote, 8 columns in this order.
CREATE TABLE response (
  ResponseNO INTEGER PRIMARY KEY AUTOINCREMENT,
  InquiryNO TEXT NOT NULL DEFAULT '',
  CounterParty TEXT NOT NULL DEFAULT '',
  responsetime TEXT NOT NULL DEFAULT '',
  responsetype TEXT NOT NULL DEFAULT '',
  param TEXT,
  response TEXT,
  notional REAL
);

-- Dividend-rate curves, 5 columns in this order.
CREATE TABLE dividend_rate (
  UndrlygSecuCode TEXT NOT NULL,
  Source TEXT NOT NULL,
  Date TEXT NOT NULL,
  Duration TEXT NOT NULL,
  InterestRate REAL,
  PRIMARY KEY (UndrlygSecuCode, Source, Date, Duration)
);

-- Risk-free-rate curves, 5 columns in this order.
CREATE TABLE risk_free_rate (
  ClassAbbr TEXT NOT NULL,
  Source TEXT NOT NULL,
  Date TEXT NOT NULL,
  Duration TEXT NOT NULL,
  InterestRate REAL,
  PRIMARY KEY (ClassAbbr, Source, Date, Duration)
);

-- Volatility surfaces, 7 columns in this order.
CREATE TABLE volatility_surface (
  UndrlygSecuCode TEXT NOT NULL,
  Date TEXT NOT NULL,
  Source TEXT NOT NULL,
  Scenario TEXT NOT NULL DEFAULT '',
  Duration TEXT NOT NULL,
  UndrlygPrice REAL NOT NULL,
  Volatility REAL,
  PRIMARY KEY (UndrlygSecuCode, Date, Source, Duration, UndrlygPrice)
);

-- Margin rates per account and security (account 0 stands for every account).
CREATE TABLE info_margin (
  Account INTEGER NOT NULL,
  Date INTEGER NOT NULL,
  Instrument TEXT NOT NULL,
  Margin1 REAL,
  Margin2 REAL,
  PRIMARY KEY (Account, Date, Instrument)
);

-- Fees per account and security, 8 columns in this order.
CREATE TABLE info_fee (
  Account INTEGER NOT NULL,
  Date TEXT NOT NULL,
  Type INTEGER NOT NULL DEFAULT 0,
  Security TEXT NOT NULL,
  Method INTEGER NOT NULL DEFAULT 0,
  Fee1 REAL,
  Fee2 REAL,
  Fee3 REAL,
  PRIMARY KEY (Account, Date, Security)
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
  TradeDate INTEGER NOT NULL,
  OrderId INTEGER NOT NULL,
  Account INTEGER NOT NULL,
  Status INTEGER NOT NULL,
  Record BLOB NOT NULL,
  PRIMARY KEY (TradeDate, OrderId)
);

CREATE TABLE sim_day_trade (
  TradeDate INTEGER NOT NULL,
  Source INTEGER NOT NULL,
  TradeNo INTEGER NOT NULL,
  OrderId INTEGER NOT NULL,
  Account INTEGER NOT NULL,
  Record BLOB NOT NULL,
  ForCounter INTEGER NOT NULL DEFAULT 0,
  Closed INTEGER NOT NULL DEFAULT -1,
  UserName VARCHAR(64) NOT NULL DEFAULT '',
  CloseQuantity INTEGER NOT NULL DEFAULT -1,
  CloseCost DOUBLE NOT NULL DEFAULT 0,
  CloseMargin DOUBLE NOT NULL DEFAULT 0,
  CloseTodayQuantity INTEGER NOT NULL DEFAULT 0,
  CloseTodayCost DOUBLE NOT NULL DEFAULT 0,
  CloseTodayMargin DOUBLE NOT NULL DEFAULT 0,
  PRIMARY KEY (TradeDate, Source, TradeNo)
);

-- The reason of a refused order of the day (a TradeError record).
CREATE TABLE sim_day_error (
  TradeDate INTEGER NOT NULL,
  OrderId INTEGER NOT NULL,
  Record BLOB NOT NULL,
  PRIMARY KEY (TradeDate, OrderId)
);

-- The trading day whose settled state the running lines (trade date 0) of an
-- account hold: a start on a later day settles them first.
CREATE TABLE sim_running_day (
  Account INTEGER NOT NULL PRIMARY KEY,
  TradeDate INTEGER NOT NULL,
  SettledDay INTEGER NOT NULL DEFAULT 0
);

-- Today's part of each running line by trading day: of a futures or options
-- line the contracts opened today with their cost and margin, of a stock line
-- the shares bought today (sellable from the next day).
CREATE TABLE sim_day_line (
  TradeDate INTEGER NOT NULL,
  Account INTEGER NOT NULL,
  Instrument INTEGER NOT NULL,
  Slot INTEGER NOT NULL,
  Quantity INTEGER NOT NULL,
  Cost REAL NOT NULL,
  Margin REAL NOT NULL,
  PRIMARY KEY (TradeDate, Account, Instrument, Slot)
);

-- The late settlement of a running line, claimed once: the line of the
-- running day (TradeDate) settled at the closes of SettledDay by the
-- workstation that stored it first.
CREATE TABLE sim_late_line (
  TradeDate INTEGER NOT NULL,
  Account INTEGER NOT NULL,
  Instrument INTEGER NOT NULL,
  Slot INTEGER NOT NULL,
  SettledDay INTEGER NOT NULL,
  PRIMARY KEY (TradeDate, Account, Instrument, Slot)
);

-- The hedge lines' settings and day (count, last hedge time) by trading day
-- (yyyymmdd), book account and underlying: a start on the same day takes
-- them up again. Settings is a JSON object.
CREATE TABLE hedge_line_day (
  TradeDate INTEGER NOT NULL,
  Account INTEGER NOT NULL,
  Underlying INTEGER NOT NULL,
  Settings TEXT NOT NULL,
  PRIMARY KEY (TradeDate, Account, Underlying)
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

-- Per-user settings: one row per user and key ("local_config" holds the program's own).
CREATE TABLE user_config (
  user TEXT NOT NULL,
  parameterName TEXT NOT NULL,
  parameter TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (user, parameterName)
);

-- Synchronisations of server tables: code, local save time, the newest change
-- time the batch brought (the next synchronisation starts after it), remark.
CREATE TABLE sync_log (
  OpCode INTEGER NOT NULL,
  SaveDatetime TEXT NOT NULL,
  RecordDatetime TEXT,
  Remark TEXT NOT NULL DEFAULT ''
);
CREATE INDEX idx_sync_log_code ON sync_log (OpCode);

-- Theoretical values of vanilla options: historical volatility, then calls at
-- 100% and 110% and puts at 100% and 90%, each over 1M, 2M, 3M, 6M and 1Y.
CREATE TABLE vanilla_evaluation (
  Date TEXT NOT NULL,
  SecuCode TEXT NOT NULL,
  SecuName TEXT NOT NULL DEFAULT '',
  HV_1M REAL, HV_2M REAL, HV_3M REAL, HV_6M REAL, HV_1Y REAL,
  C100_1M REAL, C100_2M REAL, C100_3M REAL, C100_6M REAL, C100_1Y REAL,
  C110_1M REAL, C110_2M REAL, C110_3M REAL, C110_6M REAL, C110_1Y REAL,
  P100_1M REAL, P100_2M REAL, P100_3M REAL, P100_6M REAL, P100_1Y REAL,
  P90_1M REAL, P90_2M REAL, P90_3M REAL, P90_6M REAL, P90_1Y REAL,
  OpDatetime TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (Date, SecuCode)
);

-- Closing values of the snowball indexes.
CREATE TABLE daily_quote_index (
  Date TEXT NOT NULL,
  SecuCode TEXT NOT NULL,
  Close REAL,
  OpDatetime TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (Date, SecuCode)
);

-- Correlations and betas between assets.
CREATE TABLE correlation (
  date TEXT NOT NULL,
  origin TEXT NOT NULL,
  target TEXT NOT NULL,
  corr REAL,
  beta REAL,
  is_default INTEGER,
  OpDatetime TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (date, origin, target)
);

-- Counterparties (11 text columns, inserted positionally).
CREATE TABLE counterparty_basic_info (
  CounterpartyID TEXT NOT NULL PRIMARY KEY,
  CounterpartyIdentity TEXT NOT NULL DEFAULT '',
  CounterpartyPro TEXT NOT NULL DEFAULT '',
  CounterpartyProType TEXT NOT NULL DEFAULT '',
  CounterpartyName TEXT NOT NULL DEFAULT '',
  CounterpartyCode TEXT NOT NULL DEFAULT '',
  NFICode TEXT NOT NULL DEFAULT '',
  CounterpartyRegCap TEXT NOT NULL DEFAULT '',
  CounterpartyState TEXT NOT NULL DEFAULT '',
  FundManagerRegNo TEXT NOT NULL DEFAULT '',
  Remark TEXT NOT NULL DEFAULT ''
);

-- Trade (child) accounts: number, a text every writer leaves empty, fund amount.
CREATE TABLE account_child (
  Account INTEGER NOT NULL PRIMARY KEY,
  Remark TEXT NOT NULL DEFAULT '',
  Fund NUMERIC DEFAULT NULL
);

-- Daily clearing figures of a book (the columns the product funds report reads).
CREATE TABLE book_clear (
  BookID INTEGER NOT NULL,
  Date TEXT NOT NULL,
  CurrentNotinalPrincipleAmt REAL,
  DeltaCash REAL,
  GammaCash REAL,
  PRIMARY KEY (BookID, Date)
);

-- Portfolio tree: leaves are trading accounts; parent 0 marks a top-level portfolio.
-- Ids are not unique by constraint: the tree reader copes with repeated rows.
CREATE TABLE account_portfolio (
  PortfolioID INTEGER NOT NULL,
  PortfolioName TEXT NOT NULL DEFAULT '',
  Mark INTEGER NOT NULL DEFAULT 0,
  ParentID INTEGER NOT NULL DEFAULT 0,
  NodeKind INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX idx_account_portfolio ON account_portfolio (PortfolioID);

-- Settlement figures of portfolio nodes by date, 19 columns in this order
-- (IsTrade "0": an inner node's row written by the settlement).
CREATE TABLE account_portfolio_settle (
  date INTEGER NOT NULL,
  PortfolioID INTEGER NOT NULL,
  IsTrade TEXT NOT NULL DEFAULT '1',
  Value1 REAL,
  Value2 REAL,
  Value3 REAL,
  Value4 REAL,
  Value5 REAL,
  Value6 REAL,
  Value7 REAL,
  Value8 REAL,
  Value9 REAL,
  Value10 REAL,
  DeltaPL REAL,
  GammaPL REAL,
  VegaPL REAL,
  ThetaPL REAL,
  RhoPL REAL,
  ResidualPL REAL
);
CREATE INDEX idx_account_portfolio_settle ON account_portfolio_settle (date, PortfolioID);

-- OTC trades: observations of a trade by trading day, 15 columns in this
-- order (knocked out / knocked in on that day: "是").
CREATE TABLE observation_state (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  tradeid TEXT NOT NULL,
  date TEXT NOT NULL,
  UndrlygSecuCode TEXT NOT NULL DEFAULT '',
  StructureType TEXT NOT NULL DEFAULT '',
  ObservationType TEXT NOT NULL DEFAULT '',
  KnockedOut TEXT NOT NULL DEFAULT '',
  KnockedIn TEXT NOT NULL DEFAULT '',
  Status TEXT NOT NULL DEFAULT '',
  Operator TEXT NOT NULL DEFAULT '',
  Remark TEXT NOT NULL DEFAULT '',
  ClosePrice REAL,
  KnockOutLevel REAL,
  KnockInLevel REAL,
  Coupon REAL
);
CREATE INDEX idx_observation_state_trade ON observation_state (tradeid, date);

-- ======================================================================
-- The window subsystems' tables, each under its own heading.
-- ======================================================================

-- == OTC trades and products ==

-- Fund movements booked by the reconciliation, six columns written by position.
CREATE TABLE other_fund (
  Date INTEGER NOT NULL,
  Account INTEGER NOT NULL,
  AccountType TEXT NOT NULL DEFAULT '',
  Kind TEXT NOT NULL DEFAULT '',
  Amount REAL,
  Remark TEXT NOT NULL DEFAULT ''
);

-- One line per change of an OTC trade table (close-outs write one each);
-- inserts are positional, the id assigned by the database.
CREATE TABLE log_otc_revision (
  Id INTEGER PRIMARY KEY AUTOINCREMENT,
  RevisionCode TEXT NOT NULL DEFAULT '',
  TableName TEXT NOT NULL DEFAULT '',
  KeyColumn TEXT NOT NULL DEFAULT '',
  KeyValue TEXT NOT NULL DEFAULT '',
  ColumnName TEXT NOT NULL DEFAULT '',
  OldValue TEXT NOT NULL DEFAULT '',
  NewValue TEXT NOT NULL DEFAULT '',
  BizKey TEXT NOT NULL DEFAULT '',
  BizValue TEXT NOT NULL DEFAULT '',
  Remark TEXT NOT NULL DEFAULT '',
  RevisionTime TEXT NOT NULL DEFAULT '',
  BizDate TEXT NOT NULL DEFAULT ''
);

-- (end of OTC trades and products)

-- == Structured-product pricing tools ==

-- (end of structured-product pricing tools)

-- == Market data ==

-- (end of market data)

-- == Reference data ==

-- Listed stock options: date (yyyymmdd), code, short name, multiplier.
CREATE TABLE info_stock_option (
  Date INTEGER NOT NULL,
  SecuCode TEXT NOT NULL,
  SecuAbbr TEXT NOT NULL DEFAULT '',
  Multiplier INTEGER NOT NULL DEFAULT 0,
  PRIMARY KEY (Date, SecuCode)
);

-- Products a counterparty manages, one row per product number.
CREATE TABLE counterparty_product_info (
  CounterpartyID TEXT NOT NULL DEFAULT '',
  ProductNo TEXT NOT NULL PRIMARY KEY,
  ProductName TEXT NOT NULL DEFAULT '',
  ProductType TEXT NOT NULL DEFAULT '',
  Custodian TEXT NOT NULL DEFAULT '',
  ProductManager TEXT NOT NULL DEFAULT '',
  SetupDate TEXT NOT NULL DEFAULT '',
  Extra1 TEXT NOT NULL DEFAULT '',
  Extra2 TEXT NOT NULL DEFAULT '',
  Extra3 TEXT NOT NULL DEFAULT '',
  Extra4 TEXT NOT NULL DEFAULT ''
);

-- (end of reference data)

-- == Quotes, inquiries and chat ==

-- (end of quotes, inquiries and chat)

-- == Trading desk ==

-- Deals kept for clearing, one per deal; 16 columns in this order. Written
-- as texts; DealVolume read back as an integer.
CREATE TABLE transactions (
  TradeDate TEXT NOT NULL,
  FundAccountCode TEXT NOT NULL,
  SecuCode TEXT NOT NULL,
  Action TEXT NOT NULL,
  Property TEXT,
  Hedge TEXT,
  DealVolume INTEGER NOT NULL DEFAULT 0,
  DealPrice TEXT,
  OrderNo TEXT,
  TransNo TEXT NOT NULL,
  TransTime TEXT,
  Reserved1 TEXT,
  GroupNo TEXT,
  StrategyNo TEXT,
  Reserved2 TEXT,
  Reserved3 TEXT,
  PRIMARY KEY (TradeDate, FundAccountCode, Action, TransNo)
);

-- (end of trading desk)

-- == Desk risk and hedging ==

-- (end of desk risk and hedging)

-- == Administration ==

-- User log: id, user, MAC, IP, operation, disk serial, processor id, time (8 columns in this order).
CREATE TABLE log_user (
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  user TEXT NOT NULL DEFAULT '',
  Mac TEXT NOT NULL DEFAULT '',
  IP TEXT NOT NULL DEFAULT '',
  Operation TEXT NOT NULL DEFAULT '',
  HD TEXT NOT NULL DEFAULT '',
  CPU TEXT NOT NULL DEFAULT '',
  OpTime TEXT
);
CREATE INDEX idx_log_user ON log_user (user);

-- (end of administration)
