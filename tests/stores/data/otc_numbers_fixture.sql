-- Only the columns the highest-number statements read; the file check of a
-- SQLite connection wants secu_basic_info to exist.
CREATE TABLE secu_basic_info (InnerCode BIGINT NOT NULL);
CREATE TABLE transaction_info (TradeID VARCHAR(32) NOT NULL, OperationType VARCHAR(16));
CREATE TABLE option_structure (TradeID VARCHAR(32) NOT NULL);
CREATE TABLE option_structure_tier (TradeID VARCHAR(32) NOT NULL, ParamName VARCHAR(64), ParamValue VARCHAR(255));
CREATE TABLE termination_info (TradeID VARCHAR(32) NOT NULL, SettlementID VARCHAR(32));
CREATE TABLE client_basic_info (ClientID VARCHAR(32) NOT NULL, ClientAccount INT NOT NULL);
