-- Curve points of 20210615 (and one earlier date that must never be read).
-- Dividend rates: 000300 on two sources; 000905 with a plain-number tenor;
-- 510050 with a single point.
INSERT INTO dividend_rate VALUES ('000300', 'Wind', '20210615', '1Y', 0.03);
INSERT INTO dividend_rate VALUES ('000300', 'Wind', '20210615', '1M', 0.02);
INSERT INTO dividend_rate VALUES ('000300', 'Other', '20210615', '3W', 0.05);
INSERT INTO dividend_rate VALUES ('000300', 'Wind', '20210614', '1M', 0.9);
INSERT INTO dividend_rate VALUES ('000905', 'Wind', '20210615', '90', 0.01);
INSERT INTO dividend_rate VALUES ('000905', 'Wind', '20210615', '1Y', 0.03);
INSERT INTO dividend_rate VALUES ('510050', 'Wind', '20210615', '1M', 0.04);

-- Risk-free rates: the GC curve and another class that must be left alone.
INSERT INTO risk_free_rate VALUES ('GC', 'Wind', '20210615', '1Y', 0.025);
INSERT INTO risk_free_rate VALUES ('GC', 'Wind', '20210615', '1M', 0.018);
INSERT INTO risk_free_rate VALUES ('SHIBOR', 'Wind', '20210615', '1M', 0.5);

-- Volatility surfaces. 000300: terms 1M and 3M, strike levels stored out of
-- order. 510050: one term. 000905: one point per term.
INSERT INTO volatility_surface VALUES ('000300', '20210615', 'Wind', 'base', '1M', 110, 0.22);
INSERT INTO volatility_surface VALUES ('000300', '20210615', 'Wind', 'base', '3M', 100, 0.23);
INSERT INTO volatility_surface VALUES ('000300', '20210615', 'Wind', 'base', '1M', 90, 0.25);
INSERT INTO volatility_surface VALUES ('000300', '20210615', 'Wind', 'base', '3M', 110, 0.24);
INSERT INTO volatility_surface VALUES ('000300', '20210615', 'Wind', 'base', '1M', 100, 0.2);
INSERT INTO volatility_surface VALUES ('000300', '20210615', 'Wind', 'base', '3M', 90, 0.27);
INSERT INTO volatility_surface VALUES ('000300', '20210614', 'Wind', 'base', '1M', 100, 0.9);
INSERT INTO volatility_surface VALUES ('510050', '20210615', 'Wind', 'base', '1M', 105, 0.2);
INSERT INTO volatility_surface VALUES ('510050', '20210615', 'Wind', 'base', '1M', 95, 0.3);
INSERT INTO volatility_surface VALUES ('000905', '20210615', 'Wind', 'base', '1M', 100, 0.3);
INSERT INTO volatility_surface VALUES ('000905', '20210615', 'Wind', 'base', '3M', 100, 0.4);
