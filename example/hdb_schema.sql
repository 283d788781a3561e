-- The HDB tables in SQLite form. The program addresses columns by position, so the column order
-- here is part of the format. Dates are REAL day numbers (days since 1899-12-30, time of day as
-- the fraction) rounded to whole seconds; the database layer reads every DATE/DATETIME column as
-- a date. The unique keys let the engine refuse a duplicate row, as the series writers expect.
-- The value tables keep their rows in the order of their key (WITHOUT ROWID): a pass then writes
-- one B-tree, not a table and its separate key index. Files made before keep rowid tables with a
-- UNIQUE index; the program works on both.

-- Pages of 512 bytes, the smallest SQLite allows: a writer pass commits whole pages (those of its
-- new rows, the last two or three leaves of its table that a split shares the rows out over, and
-- each parent above them), so a smaller page writes less for each pass, while a read of a series
-- still finds its rows side by side. A row of a value table is about 27 bytes, twenty to a page.
-- A database made before keeps its own page size. It must come before the first table.
PRAGMA page_size = 512;

-- Value tables: one row per series and time.
CREATE TABLE rday (
  datatype_site_id INTEGER NOT NULL,
  date_time DATETIME NOT NULL,  -- the day at 00:00
  value REAL,
  source SMALLINT,
  PRIMARY KEY (datatype_site_id, date_time)
) WITHOUT ROWID;
CREATE TABLE rhour (
  datatype_site_id INTEGER NOT NULL,
  date_time DATETIME NOT NULL,
  value REAL,
  source SMALLINT,
  PRIMARY KEY (datatype_site_id, date_time)
) WITHOUT ROWID;
CREATE TABLE runit (
  datatype_site_id INTEGER NOT NULL,
  date_time DATETIME NOT NULL,
  value REAL,
  source SMALLINT,
  PRIMARY KEY (datatype_site_id, date_time)
) WITHOUT ROWID;
CREATE TABLE runitshift (
  datatype_site_id INTEGER NOT NULL,
  date_time DATETIME NOT NULL,
  value REAL,   -- the rating shift
  source SMALLINT,
  PRIMARY KEY (datatype_site_id, date_time)
) WITHOUT ROWID;

-- Daily extremes: the day, and the time the extreme was reached.
CREATE TABLE rdaymax (
  datatype_site_id INTEGER NOT NULL,
  date DATE NOT NULL,
  date_time DATETIME,
  value REAL,
  source SMALLINT,
  PRIMARY KEY (datatype_site_id, date)
) WITHOUT ROWID;
CREATE TABLE rdaymin (
  datatype_site_id INTEGER NOT NULL,
  date DATE NOT NULL,
  date_time DATETIME,
  value REAL,
  source SMALLINT,
  PRIMARY KEY (datatype_site_id, date)
) WITHOUT ROWID;

-- Model-run twins: the same columns, then trace and run_id.
CREATE TABLE mday (
  datatype_site_id INTEGER NOT NULL,
  date_time DATETIME NOT NULL,
  value REAL,
  source SMALLINT,
  trace SMALLINT NOT NULL,
  run_id SMALLINT NOT NULL,
  PRIMARY KEY (run_id, trace, datatype_site_id, date_time)
) WITHOUT ROWID;
CREATE TABLE mhour (
  datatype_site_id INTEGER NOT NULL,
  date_time DATETIME NOT NULL,
  value REAL,
  source SMALLINT,
  trace SMALLINT NOT NULL,
  run_id SMALLINT NOT NULL,
  PRIMARY KEY (run_id, trace, datatype_site_id, date_time)
) WITHOUT ROWID;
CREATE TABLE munit (
  datatype_site_id INTEGER NOT NULL,
  date_time DATETIME NOT NULL,
  value REAL,
  source SMALLINT,
  trace SMALLINT NOT NULL,
  run_id SMALLINT NOT NULL,
  PRIMARY KEY (run_id, trace, datatype_site_id, date_time)
) WITHOUT ROWID;
CREATE TABLE mdaymax (
  datatype_site_id INTEGER NOT NULL,
  date DATE NOT NULL,
  date_time DATETIME,
  value REAL,
  source SMALLINT,
  trace SMALLINT NOT NULL,
  run_id SMALLINT NOT NULL,
  PRIMARY KEY (run_id, trace, datatype_site_id, date)
) WITHOUT ROWID;
CREATE TABLE mdaymin (
  datatype_site_id INTEGER NOT NULL,
  date DATE NOT NULL,
  date_time DATETIME,
  value REAL,
  source SMALLINT,
  trace SMALLINT NOT NULL,
  run_id SMALLINT NOT NULL,
  PRIMARY KEY (run_id, trace, datatype_site_id, date)
) WITHOUT ROWID;

-- One row per model run.
CREATE TABLE mrun (
  run_id SMALLINT NOT NULL,
  run_date DATETIME,        -- the run's start time; runs are listed newest first by it
  first_date DATETIME,      -- the date the run's writer hands over (its first value's)
  traces SMALLINT,          -- the trace last written (a What-If run: its traces stored whole)
  dsid TEXT,                -- the DSID of the station line
  kind TEXT,                -- "Run", "Mrun" or "What If"
  description TEXT,
  UNIQUE (run_id)
);

-- One row per model run, trace and series.
CREATE TABLE mrundsid (
  run_id SMALLINT NOT NULL,
  trace SMALLINT NOT NULL,
  datatype_site_id INTEGER NOT NULL,
  coefficient REAL,         -- the varied coefficient's value (0 when none)
  caption TEXT,             -- run time text or the coefficient's caption
  saved SMALLINT,           -- always 1
  note TEXT,                -- at most its last 255 characters
  start_note TEXT,
  UNIQUE (run_id, trace, datatype_site_id)
);

-- The last update of each series; row 0 is the program's last run, row -1 the last runoff computation.
CREATE TABLE rupdate (
  datatype_site_id INTEGER NOT NULL,
  note TEXT,                -- at most 98 characters
  updated DATETIME,
  value REAL,
  UNIQUE (datatype_site_id)
);

-- One row per series: site and parameter. Position 11 (the hour shift) is read only when the table
-- has more than 12 columns, hence the notes column after it.
CREATE TABLE rsite (
  site_id TEXT,             -- the site number, "0" to "999"
  datatype_site_id INTEGER NOT NULL,
  site_name TEXT,
  datatype_id INTEGER,
  datatype_name TEXT,
  unit TEXT,
  unit_name TEXT,
  parameter_code TEXT,      -- parameter codes, or the input DSIDs of a computation
  source TEXT,              -- the station code or keyword
  site_digit INTEGER,
  state TEXT,
  hour_shift REAL,
  notes TEXT,
  UNIQUE (datatype_site_id)
);
