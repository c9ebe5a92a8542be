-- The shop's server: what several tills share. Run by prepare-shop-server.sh
-- as the cluster's superuser, connected to the shop's new database, with the
-- psql variables owner (the role that owns everything here, no login) and
-- tills (the group role every till's login role belongs to).
--
-- A till never writes a shared table itself: it inserts its own events
-- (row-level security on the till id), and the triggers below, running as
-- the owner, put each event's effects into the shared tables in the same
-- transaction. An event already on the server (the same event_id, sent again
-- after a lost answer) is skipped with ON CONFLICT (event_id) DO NOTHING, so
-- its effects are applied once.

\set ON_ERROR_STOP on
BEGIN;

CREATE SCHEMA shop AUTHORIZATION :"owner";
SET ROLE :"owner";

-- The tills of this shop and the login role of each.
CREATE TABLE shop.tills (
    till text PRIMARY KEY,
    role name NOT NULL UNIQUE,
    last_contact timestamptz
);

-- Versions are handed out under this row's lock, held to the end of the
-- inserting transaction: events commit in version order, so a till pulling
-- "everything after version v" never passes over an event that commits late
-- (which a plain sequence would allow).
CREATE TABLE shop.version_clock (
    one boolean PRIMARY KEY DEFAULT true CHECK (one),
    last bigint NOT NULL
);
INSERT INTO shop.version_clock VALUES (true, 0);

CREATE TABLE shop.events (
    event_id uuid PRIMARY KEY,
    till text NOT NULL REFERENCES shop.tills (till),
    seq bigint NOT NULL CHECK (seq > 0),
    at timestamptz NOT NULL, -- the till's own clock
    kind text NOT NULL CHECK (kind ~ '^[a-z_]{1,32}$'),
    payload jsonb NOT NULL,
    received_at timestamptz NOT NULL,
    version bigint NOT NULL UNIQUE,
    -- The same sequence number with another id means the till's local
    -- database was replaced: refused, never merged silently.
    UNIQUE (till, seq)
);

-- Stock travels as deltas: two tills selling the same item offline both count.
CREATE TABLE shop.stock_deltas (
    event_id uuid NOT NULL REFERENCES shop.events (event_id),
    line int NOT NULL,
    item text NOT NULL,
    delta numeric NOT NULL,
    PRIMARY KEY (event_id, line)
);
CREATE INDEX ON shop.stock_deltas (item);
CREATE VIEW shop.stock AS
    SELECT item, sum(delta) AS delta FROM shop.stock_deltas GROUP BY item;

-- The shop's register: every sale, void, return, invoice and close of every till.
CREATE TABLE shop.register (
    event_id uuid PRIMARY KEY REFERENCES shop.events (event_id),
    till text NOT NULL,
    kind text NOT NULL,
    at timestamptz NOT NULL,
    day date NOT NULL,
    total numeric NOT NULL,
    document jsonb NOT NULL
);
CREATE INDEX ON shop.register (day, till);
CREATE VIEW shop.day_totals AS
    SELECT day, till, kind, count(*) AS documents, sum(total) AS total
    FROM shop.register GROUP BY day, till, kind;

-- One numbering of invoices per year for the whole shop.
CREATE TABLE shop.invoice_counters (
    year int PRIMARY KEY CHECK (year BETWEEN 2000 AND 9999),
    last_number int NOT NULL
);
CREATE TABLE shop.invoice_numbers (
    year int NOT NULL,
    number int NOT NULL,
    till text NOT NULL,
    taken_at timestamptz NOT NULL DEFAULT now(),
    PRIMARY KEY (year, number)
);

-- The till of the role that logged in (session_user: unchanged inside the
-- owner's functions), or null for a role that is no till of this shop.
CREATE FUNCTION shop.my_till() RETURNS text
    LANGUAGE sql STABLE SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$ SELECT till FROM shop.tills WHERE role = session_user $$;

-- A till says it is there: its last contact, and its name back.
CREATE FUNCTION shop.hello() RETURNS text
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    me text := shop.my_till();
BEGIN
    IF me IS NULL THEN
        RAISE EXCEPTION 'il ruolo % non è una cassa di questo negozio', session_user USING ERRCODE = '42501';
    END IF;
    UPDATE shop.tills SET last_contact = now() WHERE till = me;
    RETURN me;
END $$;

CREATE FUNCTION shop.stamp_event() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    UPDATE shop.version_clock SET last = last + 1 RETURNING last INTO NEW.version;
    NEW.received_at := now();
    RETURN NEW;
END $$;

-- Runs only for events really inserted (not for the ones ON CONFLICT skips).
CREATE FUNCTION shop.apply_event() RETURNS trigger
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
BEGIN
    IF jsonb_typeof(NEW.payload -> 'stock') = 'array' THEN
        INSERT INTO shop.stock_deltas (event_id, line, item, delta)
        SELECT NEW.event_id, t.line, t.s ->> 'item', (t.s ->> 'delta')::numeric
        FROM jsonb_array_elements(NEW.payload -> 'stock') WITH ORDINALITY AS t (s, line);
    END IF;
    IF NEW.kind IN ('sale', 'void', 'return', 'invoice', 'close') THEN
        INSERT INTO shop.register (event_id, till, kind, at, day, total, document)
        VALUES (NEW.event_id, NEW.till, NEW.kind, NEW.at,
                coalesce((NEW.payload ->> 'day')::date, (NEW.at AT TIME ZONE 'Europe/Rome')::date),
                (NEW.payload ->> 'total')::numeric, NEW.payload);
    END IF;
    UPDATE shop.tills SET last_contact = now() WHERE till = NEW.till;
    PERFORM pg_notify('shop_events', NEW.version::text);
    RETURN NULL;
END $$;

CREATE TRIGGER stamp BEFORE INSERT ON shop.events FOR EACH ROW EXECUTE FUNCTION shop.stamp_event();
CREATE TRIGGER apply AFTER INSERT ON shop.events FOR EACH ROW EXECUTE FUNCTION shop.apply_event();
-- Events are history: nobody changes or removes one, not even the owner by mistake.
CREATE FUNCTION shop.refuse_change() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    RAISE EXCEPTION 'gli eventi non si modificano' USING ERRCODE = '42501';
END $$;
CREATE TRIGGER keep BEFORE UPDATE OR DELETE ON shop.events FOR EACH STATEMENT EXECUTE FUNCTION shop.refuse_change();

-- The next invoice number of the year, for the calling till. The counter row
-- is locked to the end of the transaction, so two tills asking at the same
-- moment get two numbers.
CREATE FUNCTION shop.next_invoice_number(p_year int) RETURNS int
    LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp
AS $$
DECLARE
    me text := shop.my_till();
    n int;
BEGIN
    IF me IS NULL THEN
        RAISE EXCEPTION 'il ruolo % non è una cassa di questo negozio', session_user USING ERRCODE = '42501';
    END IF;
    INSERT INTO shop.invoice_counters (year, last_number) VALUES (p_year, 0) ON CONFLICT DO NOTHING;
    SELECT last_number INTO n FROM shop.invoice_counters WHERE year = p_year FOR UPDATE;
    n := n + 1;
    UPDATE shop.invoice_counters SET last_number = n WHERE year = p_year;
    INSERT INTO shop.invoice_numbers (year, number, till) VALUES (p_year, n, me);
    RETURN n;
END $$;

ALTER TABLE shop.events ENABLE ROW LEVEL SECURITY;
CREATE POLICY own_events ON shop.events FOR INSERT TO :"tills" WITH CHECK (till = shop.my_till());
CREATE POLICY read_events ON shop.events FOR SELECT TO :"tills" USING (true);

REVOKE ALL ON ALL TABLES IN SCHEMA shop FROM PUBLIC;
REVOKE ALL ON ALL FUNCTIONS IN SCHEMA shop FROM PUBLIC;
GRANT USAGE ON SCHEMA shop TO :"tills";
GRANT SELECT ON shop.tills, shop.events, shop.stock_deltas, shop.stock, shop.register, shop.day_totals,
    shop.invoice_numbers TO :"tills";
GRANT INSERT (event_id, till, seq, at, kind, payload) ON shop.events TO :"tills";
GRANT EXECUTE ON FUNCTION shop.my_till(), shop.hello(), shop.next_invoice_number(int) TO :"tills";

RESET ROLE;
COMMIT;
