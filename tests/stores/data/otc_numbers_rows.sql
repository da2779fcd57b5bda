-- Stored numbers of one day; structure numbers live in both structure tables.
INSERT INTO transaction_info VALUES ('T202106150012', 'SELF');
INSERT INTO transaction_info VALUES ('T202106140099', 'CLIENT');
INSERT INTO transaction_info VALUES ('X999999999999', 'SELF');
INSERT INTO option_structure VALUES ('P202106150007');
INSERT INTO option_structure_tier VALUES ('P202106150009', 'p', 'v');
INSERT INTO option_structure_tier VALUES ('T202106150999', 'p', 'v');
INSERT INTO termination_info VALUES ('T202106150012', 'TS202106150003');
INSERT INTO client_basic_info VALUES ('c1', 880123);
INSERT INTO client_basic_info VALUES ('c2', 880007);
