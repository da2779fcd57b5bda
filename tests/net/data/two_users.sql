-- The accounts of two users of one workstation: demo's 10001 and the
-- registered user's 20002.
INSERT INTO account_user VALUES ('demo', 10001, 20240101);
INSERT INTO account_user VALUES ('13900000031', 20002, 20240101);
