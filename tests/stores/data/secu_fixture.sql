-- Products: futures of the financial and commodity exchanges and option
-- families. F_ZZ is no product; the second F_IF row loses to the first; F_RB
-- has no readable price step.
INSERT INTO info_type VALUES ('F_IF', 'IF', '沪深300', '股指', 'CFFEX', 'IF', 300, '-', '指数点', '0.2点', '当月、下月及随后两个季月', '9:30-11:30,13:00-15:00', '现金', '-', '-', '-', '否', '是');
INSERT INTO info_type VALUES ('F_IH', 'IH', '上证50', '股指', 'CFFEX', 'IH', 300, '-', '指数点', '0.2', '', '', '', '', '', '', '否', '是');
INSERT INTO info_type VALUES ('F_T', 'T', '十年国债', '国债', 'CFFEX', 'T', 10000, '-', '百元净价', '0.005', '', '', '', '', '', '', '否', '是');
INSERT INTO info_type VALUES ('F_TF', 'TF', '五年国债', '国债', 'CFFEX', 'TF', 10000, '-', '百元净价', '0.005', '', '', '', '', '', '', '否', '是');
INSERT INTO info_type VALUES ('F_TA', 'TA', 'PTA', '化工', 'CZCE', 'TA', 5, '5吨/手', '元/吨', '2元/吨', '', '', '', '', '', '', '是', '是');
INSERT INTO info_type VALUES ('F_MA', 'MA', '甲醇', '化工', 'CZCE', 'MA', 10, '10吨/手', '元/吨', '1元/吨', '', '', '', '', '', '', '是', '是');
INSERT INTO info_type VALUES ('F_CU', 'cu', '铜', '有色', 'SHFE', 'cu', 5, '5吨/手', '元/吨', '10元/吨', '', '', '', '', '', '', '是', '是');
INSERT INTO info_type VALUES ('O_510050', '510050', '50ETF期权', '期权', 'SSE', '', 10000, '', '元', '0.0001', '', '', '', '', '', '', '否', '是');
INSERT INTO info_type VALUES ('O_510300', '510300', '300ETF期权', '期权', 'SSE', '', 10000, '', '元', '0.0001', '', '', '', '', '', '', '否', '是');
INSERT INTO info_type VALUES ('O_IO', 'IO', '沪深300股指期权', '期权', 'CFFEX', '', 100, '', '指数点', '0.2', '', '', '', '', '', '', '否', '是');
INSERT INTO info_type VALUES ('O_CU', 'cu_o', '铜期权', '期权', 'SHFE', '', 5, '', '元/吨', '1', '', '', '', '', '', '', '是', '是');
INSERT INTO info_type VALUES ('F_ZZ', 'ZZ', '无此品种', '', 'SHFE', '', 1, '', '', '1', '', '', '', '', '', '', '', '');
INSERT INTO info_type VALUES ('F_IF', 'IF2', '沪深300重复', '股指', 'CFFEX', 'IF', 100, '', '', '1', '', '', '', '', '', '', '', '');
INSERT INTO info_type VALUES ('F_RB', 'rb', '螺纹钢', '黑色', 'SHFE', 'rb', 10, '', '', '见交易所公告', '', '', '', '', '', '', '是', '是');

-- Securities. 000001 is both the SH index and the SZ stock; 204001 and 131810
-- are repos. A2109 and RB2110 are contracts without a class record.
INSERT INTO secu_basic_info VALUES (120000000000000001, '指数', '000001', 'SSE', '上证指数', '', 0, 1, 0, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (280000000000000001, '股票', '000001', 'SZSE', '平安银行', '', 0, 1, 0.01, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (180000000000600000, '股票', '600000', 'SSE', '浦发银行', '', 0, 1, 0.01, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (180000000000204001, '股票', '204001', 'SSE', 'GC001', '', 0, 1, 0.005, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (280000000000131810, '股票', '131810', 'SZSE', 'R-001', '', 0, 1, 0.001, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (140000000000510050, '基金', '510050', 'SSE', '50ETF', '', 0, 1, 0.001, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (120000000000000300, '指数', '000300', 'SSE', '沪深300', '', 0, 1, 0, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (310805210600000000, '期货', 'IF2106', 'CFFEX', 'IF2106', '', 0, 300, 0.2, 20210618, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (310805210700000000, '期货', 'IF2107', 'CFFEX', 'IF2107', '', 0, 300, 0.2, 20210716, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (310807210600000000, '期货', 'IH2106', 'CFFEX', 'IH2106', '', 0, 300, 0.2, 20210618, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (311900210900000000, '期货', 'T2109', 'CFFEX', 'T2109', '', 0, 10000, 0.005, 20210910, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (311905210900000000, '期货', 'TF2109', 'CFFEX', 'TF2109', '', 0, 10000, 0.005, 20210910, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (611900210900000000, '期货', 'TA109', 'CZCE', 'PTA109', '', 0, 5, 2, 20210915, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (611200210900000000, '期货', 'MA109', 'CZCE', '甲醇109', '', 0, 10, 1, 20210915, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (410220210600000000, '期货', 'CU2106', 'SHFE', '沪铜2106', '', 0, 5, 10, 20210615, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (411701211000000000, '期货', 'RB2110', 'SHFE', '螺纹2110', '', 0, 10, 1, 20211015, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (510000210900000000, '期货', 'A2109', 'DCE', '豆一2109', '', 0, 10, 1, 20210914, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (160000000010002113, '期权', '10002113', 'SSE', '50ETF购6月3000', '510050', 0, 10000, 0.0001, 20210623, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (160000000010003000, '期权', '10003000', 'SSE', '300ETF沽6月5000', '510300', 0, 10000, 0.0001, 20210623, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (50000001, '期权', 'IO2106-C-5000', 'CFFEX', 'IO2106-C-5000', 'IO2106', 0, 100, 0.2, 20210618, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (1200000301, '股票', 'OTC0301', '', '场外收益凭证', '', 0, 1, 0.01, 0, '2021-06-15 09:00:00');
INSERT INTO secu_basic_info VALUES (0, '期货', 'XX0000', 'CFFEX', '无内码', '', 0, 1, 1, 0, '2021-06-15 09:00:00');
