-- MySQL dump 10.13  Distrib 5.7.33, for Win64 (x86_64)
--
-- Host: 10.0.0.8    Database: test; the desk's copy
-- ------------------------------------------------------
/*!40101 SET @OLD_CHARACTER_SET_CLIENT=@@CHARACTER_SET_CLIENT */;
/*!40101 SET NAMES utf8mb4 */;

--
-- Table structure for table `tip`
--

DROP TABLE IF EXISTS `tip`;
CREATE TABLE `tip` (
  `NO` int(11) NOT NULL COMMENT '序号, 从1起',
  `tip` text COMMENT '提示; 内容',
  PRIMARY KEY (`NO`)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COMMENT='tips, of the day';

--
-- Dumping data for table `tip`
--

LOCK TABLES `tip` WRITE;
/*!40000 ALTER TABLE `tip` DISABLE KEYS */;
INSERT INTO `tip` VALUES (1,'先看行情; 再下单'),(2,'It\'s O\'Neil\'s; desk'),(3,'SEARCH ENGINE, NO COMMENT, fine'),(4,'path C:\\data\\n; line\nbreak');
/*!40000 ALTER TABLE `tip` ENABLE KEYS */;
UNLOCK TABLES;

CREATE TABLE `daily_close` (
  `SecuCode` varchar(32) NOT NULL COMMENT 'code',
  `Close` double DEFAULT NULL
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4;
INSERT INTO `daily_close` VALUES ('600000.SH',10.5);
INSERT INTO `daily_close` VALUES ('000001.SZ',12.25)
