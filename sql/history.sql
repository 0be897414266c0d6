-- The history of the FCP percentages and of the UFs' adhesion, kept by the database itself.
--
-- For the administrator: run once in the deployment's database, with an account that may create
-- tables and triggers (CREATE, TRIGGER, and INSERT on the new table), for instance
--     mysql -h HOST -u ADMIN -p DATABASE < sql/history.sql
-- The triggers run under that account (their definer): keep it, or every write to fcpuf and UF
-- fails once it is gone. The program's account needs only SELECT on historico_fcp.
--
-- Every writer is recorded, this program or any other: the account comes from USER() (the
-- client's own account, not the definer's). This program sets @fcp_usuario (the back-office user)
-- and @fcp_origem (which of its actions wrote) before each of its writes; other programs leave them
-- empty. A value written again unchanged leaves no row. Each statement is one line group ending
-- in a semicolon, so the file needs no DELIMITER.

CREATE TABLE historico_fcp (
  id BIGINT NOT NULL AUTO_INCREMENT,
  quando DATETIME(6) NOT NULL,           -- the server's time of the writing statement
  tabela VARCHAR(5) NOT NULL,            -- 'fcpuf' (a percentage) or 'UF' (an adhesion)
  operacao CHAR(1) NOT NULL,             -- 'I' row added, 'A' value changed, 'E' row removed
  uf CHAR(2) NULL,
  uf_id INT NULL,                        -- UF.ID, for the adhesion (a new UF row has no Sigla yet)
  ncm VARCHAR(15) NULL,                  -- fcpuf only
  fcp_de DOUBLE NULL,                    -- fcpuf: the percentage before and after
  fcp_para DOUBLE NULL,
  adesao_de CHAR(1) NULL,                -- UF: UF_Aderiu_FCP before and after
  adesao_para CHAR(1) NULL,
  usuario VARCHAR(100) NULL,             -- @fcp_usuario, empty for other programs
  conta VARCHAR(400) NOT NULL,           -- USER(): the database account and its host
  origem VARCHAR(255) NULL,              -- @fcp_origem, empty for other programs
  PRIMARY KEY (id),
  -- One index only, each costs every write: a cell's list (uf, ncm), a UF's (uf, then the period),
  -- an adhesion's (uf, ncm null). Ids grow with time, so a purge by period goes in id order.
  KEY idx_historico_fcp_uf_ncm (uf, ncm, quando)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- The texts are cut to their columns: a strict sql_mode would otherwise make a long user name
-- fail the write it describes.
CREATE TRIGGER historico_fcpuf_inclusao AFTER INSERT ON fcpuf FOR EACH ROW
INSERT INTO historico_fcp (quando, tabela, operacao, uf, ncm, fcp_de, fcp_para, usuario, conta, origem)
VALUES (NOW(6), 'fcpuf', 'I', NEW.uf, NEW.ncm, NULL, NEW.fcp, LEFT(NULLIF(@fcp_usuario, ''), 100),
        LEFT(USER(), 400), LEFT(NULLIF(@fcp_origem, ''), 255));

-- An update that writes the value already there (the cell's save on its key does) leaves no row.
-- Only the value is compared: every further comparison costs each of an import's 100 000 changes
-- (the key's two, about a tenth of the import), and no writer of the back office moves a row to
-- another key. Such a move by hand leaves a row under the new key only when the value changes too.
CREATE TRIGGER historico_fcpuf_alteracao AFTER UPDATE ON fcpuf FOR EACH ROW
INSERT INTO historico_fcp (quando, tabela, operacao, uf, ncm, fcp_de, fcp_para, usuario, conta, origem)
SELECT NOW(6), 'fcpuf', 'A', NEW.uf, NEW.ncm, OLD.fcp, NEW.fcp, LEFT(NULLIF(@fcp_usuario, ''), 100),
       LEFT(USER(), 400), LEFT(NULLIF(@fcp_origem, ''), 255)
FROM DUAL WHERE NOT (OLD.fcp <=> NEW.fcp);

CREATE TRIGGER historico_fcpuf_exclusao AFTER DELETE ON fcpuf FOR EACH ROW
INSERT INTO historico_fcp (quando, tabela, operacao, uf, ncm, fcp_de, fcp_para, usuario, conta, origem)
VALUES (NOW(6), 'fcpuf', 'E', OLD.uf, OLD.ncm, OLD.fcp, NULL, LEFT(NULLIF(@fcp_usuario, ''), 100),
        LEFT(USER(), 400), LEFT(NULLIF(@fcp_origem, ''), 255));

CREATE TRIGGER historico_uf_inclusao AFTER INSERT ON UF FOR EACH ROW
INSERT INTO historico_fcp (quando, tabela, operacao, uf, uf_id, adesao_de, adesao_para, usuario, conta, origem)
VALUES (NOW(6), 'UF', 'I', NEW.Sigla, NEW.ID, NULL, NEW.UF_Aderiu_FCP, LEFT(NULLIF(@fcp_usuario, ''), 100),
        LEFT(USER(), 400), LEFT(NULLIF(@fcp_origem, ''), 255));

-- Only the adhesion is followed: a change of the name or the Sigla alone leaves no row.
CREATE TRIGGER historico_uf_alteracao AFTER UPDATE ON UF FOR EACH ROW
INSERT INTO historico_fcp (quando, tabela, operacao, uf, uf_id, adesao_de, adesao_para, usuario, conta, origem)
SELECT NOW(6), 'UF', 'A', NEW.Sigla, NEW.ID, OLD.UF_Aderiu_FCP, NEW.UF_Aderiu_FCP,
       LEFT(NULLIF(@fcp_usuario, ''), 100), LEFT(USER(), 400), LEFT(NULLIF(@fcp_origem, ''), 255)
FROM DUAL WHERE NOT (BINARY OLD.UF_Aderiu_FCP <=> BINARY NEW.UF_Aderiu_FCP);

CREATE TRIGGER historico_uf_exclusao AFTER DELETE ON UF FOR EACH ROW
INSERT INTO historico_fcp (quando, tabela, operacao, uf, uf_id, adesao_de, adesao_para, usuario, conta, origem)
VALUES (NOW(6), 'UF', 'E', OLD.Sigla, OLD.ID, OLD.UF_Aderiu_FCP, NULL, LEFT(NULLIF(@fcp_usuario, ''), 100),
        LEFT(USER(), 400), LEFT(NULLIF(@fcp_origem, ''), 255));
