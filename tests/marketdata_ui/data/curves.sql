-- Two sources of surfaces and curves, with more than one date and tenor.
insert into volatility_surface values ('000905.SH', '20240102', 'Brennic估值', '中性', '1M', 100, 0.21);
insert into volatility_surface values ('000905.SH', '20240102', 'Brennic估值', '中性', '1M', 90, 0.24);
insert into volatility_surface values ('000905.SH', '20240102', 'Brennic估值', '中性', '3M', 100, 0.22);
insert into volatility_surface values ('000905.SH', '20240102', 'Brennic估值', '中性', '3M', 90, 0.25);
insert into volatility_surface values ('000905.SH', '20240102', 'Brennic估值', '中性', '3M', 110, 0.2);
insert into volatility_surface values ('000905.SH', '20240103', 'Brennic估值', '中性', '1M', 100, 0.23);
insert into volatility_surface values ('000905.SH', '20240102', 'Wind', '中性', '1M', 100, 0.3);
insert into dividend_rate values ('000905.SH', 'Brennic估值', '20240102', '1M', 0.01);
insert into dividend_rate values ('000905.SH', 'Brennic估值', '20240102', '3M', 0.015);
insert into dividend_rate values ('000905.SH', 'Brennic估值', '20240103', '1Y', 0.02);
insert into dividend_rate values ('000300.SH', 'Wind', '20240102', '1M', 0.012);
insert into risk_free_rate values ('GC', 'Brennic估值', '20240102', '1M', 0.021);
insert into risk_free_rate values ('GC', 'Brennic估值', '20240102', '1Y', 0.025);
insert into risk_free_rate values ('GC', 'Brennic估值', '20240103', '1M', 0.022);
insert into risk_free_rate values ('GC', 'Wind', '20240102', '1M', 0.03);
