-- Correlations of the hedge-map tests. IF2106 pairs with 510300 (an older and
-- a newer row) and with IC2106 (the default); 600000's rows are all non-default,
-- the newest first; ZZZZ is no security.
INSERT INTO correlation VALUES ('20210501', 'IF2106', '510300', 0.5000, 0.6000, 1, '2021-05-01 18:00:00');
INSERT INTO correlation VALUES ('20210601', 'IF2106', '510300', 0.9500, 1.0500, 0, '2021-06-01 18:00:00');
INSERT INTO correlation VALUES ('20210601', 'IF2106', 'IC2106', 0.8000, 0.9000, 1, '2021-06-01 18:00:00');
INSERT INTO correlation VALUES ('20210602', '600000', '000001', 0.3000, 0.4000, 0, '2021-06-02 18:00:00');
INSERT INTO correlation VALUES ('20210601', '600000', '510050', 0.2000, 0.3000, 0, '2021-06-01 18:00:00');
INSERT INTO correlation VALUES ('20210601', 'IF2106', 'ZZZZ', 0.1000, 0.1000, 1, '2021-06-01 18:00:00');
