-- Market data of 600000.SH on 2024-01-02 from the source Brennic估值.
INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Brennic估值', '', '1M', 80, 0.3);
INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Brennic估值', '', '1M', 100, 0.25);
INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Brennic估值', '', '1M', 120, 0.28);
INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Brennic估值', '', '1Y', 80, 0.3);
INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Brennic估值', '', '1Y', 100, 0.25);
INSERT INTO volatility_surface VALUES ('600000.SH', '20240102', 'Brennic估值', '', '1Y', 120, 0.28);
INSERT INTO dividend_rate VALUES ('600000.SH', 'Brennic估值', '20240102', '1M', 0.02);
INSERT INTO dividend_rate VALUES ('600000.SH', 'Brennic估值', '20240102', '1Y', 0.02);
INSERT INTO risk_free_rate VALUES ('GC', 'Brennic估值', '20240102', '1M', 0.025);
INSERT INTO risk_free_rate VALUES ('GC', 'Brennic估值', '20240102', '1Y', 0.025);
