// The scripting API (pm, postman, the legacy globals, console, require) built anew for
// every run from the context the program sends. Evaluated once when the worker starts;
// the value of this file is a function taking the host (native helpers the worker hands
// over: compile, library) and the assertion library, returning the runtime's entry points.
// Scripts never see the host: it lives in this closure only.
(function (host, chai, integrity) {
    'use strict';

    var hasOwn = Object.prototype.hasOwnProperty;
    var inspect = chai.inspect;

    // ---- text helpers ------------------------------------------------------------------

    function show(v) {
        if (typeof v === 'string') return v;
        if (v instanceof Error) return v.name + ': ' + v.message;
        try {
            return inspectFull(v, 4, []);
        } catch (e) {
            return String(v);
        }
    }
    function inspectFull(v, depth, seen) {
        if (v === null || typeof v !== 'object') {
            if (typeof v === 'string') return "'" + v + "'";
            if (typeof v === 'function') return v.name ? '[Function: ' + v.name + ']' : '[Function (anonymous)]';
            return String(v);
        }
        if (seen.indexOf(v) >= 0) return '[Circular]';
        if (v instanceof Date) return v.toISOString();
        if (v instanceof RegExp) return String(v);
        if (depth < 0) return Array.isArray(v) ? '[Array]' : '[Object]';
        seen.push(v);
        var out;
        if (Array.isArray(v)) {
            out = v.length ? '[ ' + v.map(function (x) { return inspectFull(x, depth - 1, seen); }).join(', ') + ' ]' : '[]';
        } else {
            var keys = Object.keys(v);
            out = keys.length ? '{ ' + keys.map(function (k) {
                return (/^[A-Za-z_$][\w$]*$/.test(k) ? k : "'" + k + "'") + ': ' + inspectFull(v[k], depth - 1, seen);
            }).join(', ') + ' }' : '{}';
        }
        seen.pop();
        return out;
    }

    var B64 = 'ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/';
    function btoa(input) {
        var str = String(input), out = '';
        for (var i = 0; i < str.length; i += 3) {
            var a = str.charCodeAt(i), b = str.charCodeAt(i + 1), c = str.charCodeAt(i + 2);
            if (a > 255 || b > 255 || c > 255) {
                var err = new Error("Invalid character: the string contains characters outside of the Latin1 range");
                err.name = 'InvalidCharacterError';
                throw err;
            }
            var n = (a << 16) | ((b || 0) << 8) | (c || 0);
            out += B64[(n >> 18) & 63] + B64[(n >> 12) & 63] +
                   (i + 1 < str.length ? B64[(n >> 6) & 63] : '=') + (i + 2 < str.length ? B64[n & 63] : '=');
        }
        return out;
    }
    function atob(input) {
        var str = String(input).replace(/[\t\n\f\r ]/g, '');
        if (str.length % 4 === 0) str = str.replace(/==?$/, '');
        if (str.length % 4 === 1 || /[^A-Za-z0-9+/]/.test(str)) {
            var err = new Error('The string to be decoded is not correctly encoded.');
            err.name = 'InvalidCharacterError';
            throw err;
        }
        var out = '', bits = 0, acc = 0;
        for (var i = 0; i < str.length; ++i) {
            acc = (acc << 6) | B64.indexOf(str[i]);
            bits += 6;
            if (bits >= 8) {
                bits -= 8;
                out += String.fromCharCode((acc >> bits) & 255);
            }
        }
        return out;
    }

    function uuid4() {
        var h = '0123456789abcdef', s = '';
        for (var i = 0; i < 36; ++i) {
            if (i === 8 || i === 13 || i === 18 || i === 23) s += '-';
            else if (i === 14) s += '4';
            else if (i === 19) s += h[(Math.random() * 4 | 0) + 8];
            else s += h[Math.random() * 16 | 0];
        }
        return s;
    }
    var WORDS = ['alpha', 'bravo', 'cedar', 'delta', 'ember', 'fjord', 'grove', 'harbor', 'iris', 'juniper'];
    var FIRST = ['Ada', 'Grace', 'Alan', 'Linus', 'Barbara', 'Ken', 'Margaret', 'Dennis'];
    var LAST = ['Lovelace', 'Hopper', 'Turing', 'Torvalds', 'Liskov', 'Thompson', 'Hamilton', 'Ritchie'];
    function pick(list) { return list[Math.random() * list.length | 0]; }
    function randomInt(a, b) { return a + Math.floor(Math.random() * (b - a + 1)); }
    var DYNAMIC = {
        '$guid': uuid4,
        '$randomUUID': uuid4,
        '$timestamp': function () { return String(Math.floor(Date.now() / 1000)); },
        '$isoTimestamp': function () { return new Date().toISOString(); },
        '$randomInt': function () { return String(randomInt(0, 1000)); },
        '$randomBoolean': function () { return String(Math.random() < 0.5); },
        '$randomAlphaNumeric': function () { return 'abcdefghijklmnopqrstuvwxyz0123456789'[Math.random() * 36 | 0]; },
        '$randomHexadecimal': function () { return '0123456789abcdef'[Math.random() * 16 | 0]; },
        '$randomColor': function () { return pick(['red', 'green', 'blue', 'teal', 'olive', 'purple']); },
        '$randomWord': function () { return pick(WORDS); },
        '$randomWords': function () { return pick(WORDS) + ' ' + pick(WORDS) + ' ' + pick(WORDS); },
        '$randomFirstName': function () { return pick(FIRST); },
        '$randomLastName': function () { return pick(LAST); },
        '$randomFullName': function () { return pick(FIRST) + ' ' + pick(LAST); },
        '$randomUserName': function () { return pick(FIRST).toLowerCase() + '.' + pick(LAST).toLowerCase(); },
        '$randomEmail': function () { return pick(FIRST).toLowerCase() + '.' + pick(LAST).toLowerCase() + '@example.com'; },
        '$randomIP': function () { return [randomInt(1, 254), randomInt(0, 255), randomInt(0, 255), randomInt(1, 254)].join('.'); },
        '$randomPhoneNumber': function () { return randomInt(200, 999) + '-' + randomInt(200, 999) + '-' + randomInt(1000, 9999); },
        '$randomCity': function () { return pick(['Lisbon', 'Oslo', 'Kyoto', 'Quito', 'Perth', 'Tunis']); },
        '$randomCountry': function () { return pick(['Portugal', 'Norway', 'Japan', 'Ecuador', 'Australia', 'Tunisia']); },
        '$randomPrice': function () { return (Math.random() * 1000).toFixed(2); },
        '$randomLoremWord': function () { return pick(['lorem', 'ipsum', 'dolor', 'sit', 'amet']); },
        '$randomDateFuture': function () { return new Date(Date.now() + randomInt(1, 365) * 864e5).toString(); },
        '$randomDatePast': function () { return new Date(Date.now() - randomInt(1, 365) * 864e5).toString(); }
    };

    function toStoredText(v) {
        if (v === undefined || v === null) return '';
        if (typeof v === 'string') return v;
        if (typeof v === 'object') {
            try { return JSON.stringify(v); } catch (e) { return String(v); }
        }
        return String(v);
    }

    // ---- per run -----------------------------------------------------------------------

    var run = null;  // the state of the run in progress
    var moduleCache = {};

    function Scope(name, values, writable) {
        this._name = name;
        this._values = values;
        this._writable = writable !== false;
    }
    Scope.prototype = {
        get: function (key) { return hasOwn.call(this._values, key) ? this._values[key] : undefined; },
        has: function (key) { return hasOwn.call(this._values, key); },
        set: function (key, value) {
            if (!this._writable) throw new TypeError(this._name + ' is read-only');
            if (key === undefined || key === null) return;
            key = String(key);
            this._values[key] = value;
            run.changes[this._name][key] = { value: value };
        },
        unset: function (key) {
            if (!this._writable) throw new TypeError(this._name + ' is read-only');
            key = String(key);
            delete this._values[key];
            run.changes[this._name][key] = { unset: true };
        },
        clear: function () {
            var self = this;
            Object.keys(this._values).forEach(function (k) { self.unset(k); });
        },
        toObject: function () {
            var out = {};
            for (var k in this._values) if (hasOwn.call(this._values, k)) out[k] = this._values[k];
            return out;
        },
        toJSON: function () {
            var self = this;
            return { values: Object.keys(this._values).map(function (k) { return { key: k, value: self._values[k] }; }) };
        },
        replaceIn: function (text) { return replaceIn(text, [this]); }
    };
    Scope.prototype.constructor = Scope;

    function replaceIn(text, scopes) {
        if (typeof text !== 'string') return text;
        return text.replace(/\{\{\s*([$\w.\-]+)\s*\}\}/g, function (whole, name) {
            for (var i = 0; i < scopes.length; ++i) {
                if (scopes[i].has(name)) return toStoredText(scopes[i].get(name));
            }
            if (name.charAt(0) === '$' && hasOwn.call(DYNAMIC, name)) return DYNAMIC[name]();
            return whole;
        });
    }

    // Postman's precedence: local, then iteration data, environment, collection, globals.
    function VariablesView(scopes) {
        this._scopes = scopes;
    }
    VariablesView.prototype = {
        get: function (key) {
            for (var i = 0; i < this._scopes.length; ++i) if (this._scopes[i].has(key)) return this._scopes[i].get(key);
            return undefined;
        },
        has: function (key) {
            return this._scopes.some(function (s) { return s.has(key); });
        },
        set: function (key, value) { this._scopes[0].set(key, value); },
        unset: function (key) { this._scopes[0].unset(key); },
        toObject: function () {
            var out = {};
            for (var i = this._scopes.length - 1; i >= 0; --i) {
                var o = this._scopes[i].toObject();
                for (var k in o) if (hasOwn.call(o, k)) out[k] = o[k];
            }
            return out;
        },
        replaceIn: function (text) { return replaceIn(text, this._scopes); }
    };

    // A list of {key, value} with case-insensitive lookup, as headers are.
    function HeaderList(pairs, onChange) {
        this._items = pairs.map(function (p) { return { key: p[0], value: p[1] }; });
        this._onChange = onChange || function () {};
    }
    function findIndex(items, key) {
        var k = String(key).toLowerCase();
        for (var i = 0; i < items.length; ++i) if (String(items[i].key).toLowerCase() === k) return i;
        return -1;
    }
    function toHeader(h, v) {
        if (typeof h === 'string') {
            var colon = h.indexOf(':');
            if (v !== undefined) return { key: h, value: String(v) };
            return colon > 0 ? { key: h.slice(0, colon).trim(), value: h.slice(colon + 1).trim() } : { key: h, value: '' };
        }
        return { key: String(h.key), value: h.value === undefined || h.value === null ? '' : String(h.value) };
    }
    HeaderList.prototype = {
        get: function (key) { var i = findIndex(this._items, key); return i < 0 ? undefined : this._items[i].value; },
        has: function (key, value) {
            var i = findIndex(this._items, key);
            return i >= 0 && (value === undefined || this._items[i].value === value);
        },
        one: function (key) { var i = findIndex(this._items, key); return i < 0 ? undefined : this._items[i]; },
        all: function () { return this._items.slice(); },
        count: function () { return this._items.length; },
        each: function (fn, ctx) { this._items.forEach(function (h) { fn.call(ctx, h); }); },
        map: function (fn, ctx) { return this._items.map(function (h) { return fn.call(ctx, h); }); },
        filter: function (fn, ctx) { return this._items.filter(function (h) { return fn.call(ctx, h); }); },
        find: function (fn, ctx) { return this._items.filter(function (h) { return fn.call(ctx, h); })[0]; },
        toObject: function () {
            var out = {};
            this._items.forEach(function (h) { out[String(h.key).toLowerCase()] = h.value; });
            return out;
        },
        toJSON: function () { return this._items.slice(); },
        toString: function () { return this._items.map(function (h) { return h.key + ': ' + h.value; }).join('\n'); },
        add: function (h, v) { this._items.push(toHeader(h, v)); this._onChange(); },
        append: function (h, v) { this.add(h, v); },
        upsert: function (h, v) {
            var header = toHeader(h, v), i = findIndex(this._items, header.key);
            if (i < 0) this._items.push(header); else this._items[i] = header;
            this._onChange();
        },
        remove: function (key) {
            var pred = typeof key === 'function' ? key : null;
            this._items = this._items.filter(function (h) {
                return pred ? !pred(h) : String(h.key).toLowerCase() !== String(key).toLowerCase();
            });
            this._onChange();
        },
        clear: function () { this._items = []; this._onChange(); }
    };
    Object.defineProperty(HeaderList.prototype, 'members', { get: function () { return this._items; } });

    function Url(text) { this._set(text); }
    Url.prototype = {
        _set: function (text) {
            this._raw = String(text);
            var m = /^(?:([A-Za-z][\w+.-]*):\/\/)?([^/?#]*)([^?#]*)(?:\?([^#]*))?(?:#(.*))?$/.exec(this._raw) || [];
            this.protocol = m[1] || undefined;
            var hostPort = m[2] || '';
            var colon = hostPort.lastIndexOf(':');
            this.host = (colon > 0 && /^\d+$/.test(hostPort.slice(colon + 1)) ? hostPort.slice(0, colon) : hostPort).split('.');
            this.port = colon > 0 && /^\d+$/.test(hostPort.slice(colon + 1)) ? hostPort.slice(colon + 1) : undefined;
            this.path = (m[3] || '').split('/').filter(function (s, i) { return i > 0 || s !== ''; });
            if (this.path[0] === '') this.path.shift();
            this.hash = m[5];
            var q = m[4] === undefined ? [] : m[4].split('&').filter(function (s) { return s !== ''; });
            this.query = new HeaderList(q.map(function (pair) {
                var eq = pair.indexOf('=');
                return eq < 0 ? [pair, null] : [pair.slice(0, eq), pair.slice(eq + 1)];
            }));
        },
        getHost: function () { return this.host.join('.'); },
        getPath: function () { return '/' + this.path.join('/'); },
        getQueryString: function () {
            return this.query.all().map(function (q) { return q.value === null ? q.key : q.key + '=' + q.value; }).join('&');
        },
        getPathWithQuery: function () { var q = this.getQueryString(); return this.getPath() + (q ? '?' + q : ''); },
        update: function (text) { this._set(text); },
        toString: function () {
            var s = (this.protocol ? this.protocol + '://' : '') + this.getHost() + (this.port ? ':' + this.port : '');
            if (this.path.length) s += '/' + this.path.join('/');
            var q = this.getQueryString();
            if (q) s += '?' + q;
            if (this.hash !== undefined) s += '#' + this.hash;
            return s;
        },
        toJSON: function () { return this.toString(); }
    };

    function makeRequest(r) {
        var req = {
            id: r.id || '',
            name: r.name || '',
            method: r.method || 'GET',
            headers: new HeaderList(r.headers || []),
            body: r.body === null || r.body === undefined ? undefined : makeBody(r.body),
            addHeader: function (h, v) { this.headers.add(h, v); },
            removeHeader: function (k) { this.headers.remove(k); },
            upsertHeader: function (h, v) { this.headers.upsert(h, v); },
            toJSON: function () {
                return { url: this.url.toString(), method: this.method, header: this.headers.all(),
                         body: this.body === undefined ? undefined : { mode: 'raw', raw: String(this.body.raw) } };
            }
        };
        var url = new Url(r.url || '');
        Object.defineProperty(req, 'url', {
            enumerable: true,
            get: function () { return url; },
            set: function (v) { url = v instanceof Url ? v : new Url(typeof v === 'object' && v && v.raw ? v.raw : v); }
        });
        return req;
    }
    function makeBody(text) {
        return {
            mode: 'raw', raw: text,
            toString: function () { return String(this.raw); },
            isEmpty: function () { return !this.raw; },
            update: function (v) { this.raw = typeof v === 'string' ? v : (v && v.raw !== undefined ? v.raw : JSON.stringify(v)); }
        };
    }

    function statusAssertions(resp) {
        function fail(msg) { throw new chai.AssertionError(msg); }
        function check(ok, msg, negate) {
            if (negate ? ok : !ok) fail(negate ? msg.replace('to have', 'to not have').replace('to be', 'to not be') : msg);
        }
        function build(negate) {
            var codeClass = function (lo, word) {
                check(resp.code >= lo && resp.code < lo + 100,
                      'expected response code to be ' + word + ' but found ' + resp.code, negate);
            };
            var have = {
                status: function (s) {
                    if (typeof s === 'number') check(resp.code === s, 'expected response to have status code ' + s + ' but got ' + resp.code, negate);
                    else check(resp.status === s, "expected response to have status reason '" + s + "' but got '" + resp.status + "'", negate);
                },
                header: function (key, value) {
                    var has = resp.headers.has(key);
                    if (value === undefined) check(has, "expected response to have header with key '" + key + "'", negate);
                    else check(has && resp.headers.get(key) === value,
                               "expected '" + key + "' response header to be '" + value + "' but got '" + resp.headers.get(key) + "'", negate);
                },
                body: function (text) {
                    if (text === undefined) check(resp.text().length > 0, 'expected response to have content in body', negate);
                    else if (text instanceof RegExp) check(text.test(resp.text()), 'expected response body text to match ' + text, negate);
                    else check(resp.text() === text, "expected response body to equal '" + text + "' but got '" + resp.text() + "'", negate);
                },
                jsonBody: function (path, value) {
                    var json;
                    try { json = resp.json(); } catch (e) { fail('expected response body to be a valid json but got error ' + e.message); }
                    if (path === undefined) return check(true, '', negate);
                    if (typeof path === 'object') return check(chai.deepEqual(json, path), 'expected response body json to equal ' + inspect(path) + ' but got ' + inspect(json), negate);
                    var cur = json, parts = String(path).replace(/\[(\d+)\]/g, '.$1').split('.'), found = true;
                    for (var i = 0; i < parts.length; ++i) {
                        if (cur === null || typeof cur !== 'object' || !(parts[i] in cur)) { found = false; break; }
                        cur = cur[parts[i]];
                    }
                    if (arguments.length < 2) check(found, "expected 'response' to have property '" + path + "'", negate);
                    else check(found && chai.deepEqual(cur, value), "expected response body json at \"" + path + "\" to contain " + inspect(value) + ' but got ' + inspect(cur), negate);
                },
                jsonSchema: function () { fail('jsonSchema: use require(\'ajv\') to check a schema'); }
            };
            var be = {};
            Object.defineProperty(be, 'ok', { get: function () { codeClass(200, '2XX'); } });
            Object.defineProperty(be, 'success', { get: function () { codeClass(200, '2XX'); } });
            Object.defineProperty(be, 'info', { get: function () { codeClass(100, '1XX'); } });
            Object.defineProperty(be, 'redirection', { get: function () { codeClass(300, '3XX'); } });
            Object.defineProperty(be, 'clientError', { get: function () { codeClass(400, '4XX'); } });
            Object.defineProperty(be, 'serverError', { get: function () { codeClass(500, '5XX'); } });
            Object.defineProperty(be, 'error', { get: function () {
                check(resp.code >= 400 && resp.code < 600, 'expected response code to be 4XX or 5XX but found ' + resp.code, negate);
            } });
            function exact(name, code) {
                Object.defineProperty(be, name, { get: function () {
                    check(resp.code === code, 'expected response code to be ' + code + ' but found ' + resp.code, negate);
                } });
            }
            exact('accepted', 202); exact('badRequest', 400); exact('unauthorized', 401); exact('forbidden', 403);
            exact('notFound', 404); exact('rateLimited', 429);
            Object.defineProperty(be, 'withBody', { get: function () { check(resp.text().length > 0, 'expected response to have content in body', negate); } });
            Object.defineProperty(be, 'json', { get: function () {
                var ok = true, err = '';
                try { resp.json(); } catch (e) { ok = false; err = e.message; }
                check(ok, 'expected response body to be a valid json but got error ' + err, negate);
            } });
            var to = { have: have, be: be };
            return to;
        }
        var to = build(false);
        to.not = build(true);
        to.have.not = to.not.have;
        to.be.not = to.not.be;
        to.has = to.have;
        return to;
    }

    function makeResponse(r) {
        if (!r) return undefined;
        var text = r.body === undefined || r.body === null ? '' : String(r.body);
        var parsed, parsedOk = false;
        var resp = {
            code: r.code,
            status: r.status || '',
            headers: new HeaderList(r.headers || []),
            responseTime: r.responseTime,
            responseSize: r.responseSize,
            text: function () { return text; },
            json: function () {
                if (!parsedOk) {
                    try {
                        parsed = JSON.parse(text);
                    } catch (e) {
                        var err = new SyntaxError(e.message);
                        err.name = 'JSONError';
                        throw err;
                    }
                    parsedOk = true;
                }
                return parsed;
            },
            reason: function () { return r.status || ''; },
            size: function () { return { body: r.responseSize, header: 0, total: r.responseSize }; },
            toJSON: function () { return { code: r.code, status: r.status, header: this.headers.all(), responseTime: r.responseTime, responseSize: r.responseSize, body: text }; }
        };
        Object.defineProperty(resp, 'stream', { get: function () { return text; } });
        resp.to = statusAssertions(resp);
        return resp;
    }

    function cookieList(cookies) {
        var items = cookies || [];
        return {
            get: function (name) { for (var i = 0; i < items.length; ++i) if (items[i].name === name) return items[i].value; return undefined; },
            has: function (name) { return items.some(function (c) { return c.name === name; }); },
            one: function (name) { return items.filter(function (c) { return c.name === name; })[0]; },
            all: function () { return items.slice(); },
            count: function () { return items.length; },
            toObject: function () { var o = {}; items.forEach(function (c) { o[c.name] = c.value; }); return o; },
            each: function (fn) { items.forEach(fn); },
            jar: function () { throw new Error('pm.cookies.jar is not available here'); }
        };
    }

    function consoleFor(entries) {
        function at(level) {
            return function () {
                var parts = [];
                for (var i = 0; i < arguments.length; ++i) parts.push(show(arguments[i]));
                entries.push({ level: level, text: parts.join(' ') });
            };
        }
        return { log: at('log'), info: at('info'), warn: at('warn'), error: at('error'), debug: at('log'), trace: at('log') };
    }

    function normaliseRequest(req) {
        if (typeof req === 'string') return { url: req, method: 'GET', headers: [], body: null };
        if (!req || typeof req !== 'object') throw new TypeError('pm.sendRequest: the request must be a URL or an object');
        var url = req.url;
        if (url && typeof url === 'object') url = url.raw !== undefined ? url.raw : String(url);
        var headers = [];
        var h = req.header || req.headers;
        if (Array.isArray(h)) h.forEach(function (x) { if (x && !x.disabled) headers.push([String(x.key), String(x.value)]); });
        else if (h instanceof HeaderList) h.all().forEach(function (x) { headers.push([x.key, x.value]); });
        else if (typeof h === 'string') h.split('\n').forEach(function (line) { var x = toHeader(line); if (x.key) headers.push([x.key, x.value]); });
        else if (h && typeof h === 'object') Object.keys(h).forEach(function (k) { headers.push([k, String(h[k])]); });
        var body = null;
        var b = req.body;
        if (typeof b === 'string') body = b;
        else if (b && typeof b === 'object') {
            if (b.mode === 'urlencoded' || b.mode === 'formdata') {
                var list = b[b.mode] || [];
                body = list.filter(function (x) { return !x.disabled; }).map(function (x) {
                    return encodeURIComponent(x.key) + '=' + encodeURIComponent(x.value === undefined ? '' : x.value);
                }).join('&');
                if (findIndex(headers.map(function (x) { return { key: x[0] }; }), 'content-type') < 0) {
                    headers.push(['Content-Type', 'application/x-www-form-urlencoded']);
                }
            } else if (b.mode === 'raw' || b.raw !== undefined) {
                body = typeof b.raw === 'string' ? b.raw : JSON.stringify(b.raw);
            } else if (b.mode === 'graphql' && b.graphql) {
                body = JSON.stringify(b.graphql);
            }
        }
        return { url: String(url === undefined ? '' : url), method: String(req.method || 'GET').toUpperCase(), headers: headers, body: body };
    }

    function requireFrom(dir, fromUser) {
        return function require(name) {
            name = String(name);
            var key = dir + '\u0000' + name;
            if (fromUser && !hasOwn.call(USER_MODULES, name)) {
                var err = new Error("Cannot find module '" + name + "'");
                err.code = 'MODULE_NOT_FOUND';
                throw err;
            }
            if (fromUser) return USER_MODULES[name]();
            if (hasOwn.call(moduleCache, key)) return moduleCache[key];
            var file = host.resolve(dir, name);
            if (!file) {
                var e = new Error("Cannot find module '" + name + "'");
                e.code = 'MODULE_NOT_FOUND';
                throw e;
            }
            return loadFile(file, key);
        };
    }
    var webCrypto = {
        getRandomValues: function (array) {
            var bytes = host.randomBytes(array.length);
            for (var i = 0; i < array.length; ++i) array[i] = bytes[i];
            return array;
        }
    };
    // Libraries log into the console of the run that uses them.
    var libraryConsole = {};
    ['log', 'info', 'warn', 'error', 'debug'].forEach(function (level) {
        libraryConsole[level] = function () {
            if (run) consoleFor(run.console)[level].apply(undefined, arguments);
        };
    });
    var fileCache = {};
    function loadFile(file, key) {
        if (hasOwn.call(fileCache, file)) { if (key) moduleCache[key] = fileCache[file].exports; return fileCache[file].exports; }
        var source = host.read(file);
        var module = { exports: {}, id: file, filename: file, loaded: false };
        fileCache[file] = module;
        if (/\.json$/.test(file)) {
            module.exports = JSON.parse(source);
        } else {
            var dir = file.replace(/\/[^/]*$/, '');
            var fn = host.compile('(function (exports, require, module, __filename, __dirname, crypto, console) {' + source + '\n})', file);
            fn.call(module.exports, module.exports, requireFrom(dir, false), module, file, dir, webCrypto, libraryConsole);
        }
        module.loaded = true;
        integrity.watch(module.exports);
        if (key) moduleCache[key] = module.exports;
        return module.exports;
    }
    var CRYPTO_PARTS = ['core', 'x64-core', 'lib-typedarrays', 'enc-utf16', 'enc-base64', 'md5', 'sha1',
                        'sha256', 'sha224', 'sha512', 'sha384', 'sha3', 'ripemd160', 'hmac', 'pbkdf2',
                        'evpkdf', 'cipher-core', 'mode-cfb', 'mode-ctr', 'mode-ctr-gladman', 'mode-ofb',
                        'mode-ecb', 'pad-ansix923', 'pad-iso10126', 'pad-iso97971', 'pad-zeropadding',
                        'pad-nopadding', 'format-hex', 'aes', 'tripledes', 'rc4', 'rabbit', 'rabbit-legacy'];
    var cryptoJs = null;
    function loadCryptoJs() {
        if (cryptoJs) return cryptoJs;
        var dir = host.cryptoJsDir();
        var source = CRYPTO_PARTS.map(function (p) { return host.read(dir + '/' + p + '.js'); }).join('\n;\n');
        cryptoJs = host.compile('(function () {' + source + '\nreturn CryptoJS;\n})', dir + '/crypto-js')();
        integrity.watch(cryptoJs);
        return cryptoJs;
    }
    var USER_MODULES = {
        'lodash': function () { return loadFile(host.libraryFile('lodash'), 'lodash'); },
        'moment': function () { return loadFile(host.libraryFile('moment'), 'moment'); },
        'uuid': function () { return loadFile(host.libraryFile('uuid'), 'uuid'); },
        'ajv': function () { return loadFile(host.libraryFile('ajv'), 'ajv'); },
        'crypto-js': loadCryptoJs,
        'chai': function () { return { expect: chai.expect, AssertionError: chai.AssertionError }; },
        'atob': function () { return atob; },
        'btoa': function () { return btoa; }
    };

    // The names a script sees, in the order of `params`.
    var PARAMS = ['pm', 'postman', 'console', 'require', 'atob', 'btoa', 'setTimeout', 'clearTimeout',
                  'setInterval', 'clearInterval', 'tests', 'responseBody', 'responseCode', 'responseTime',
                  'responseHeaders', 'request', 'environment', 'globals', 'data', 'iteration', '_', 'CryptoJS'];

    // Runs a compiled script with its arguments; what it throws is returned as
    // {name, message, line}, whatever kind of value it was.
    // The line is the script's own: where the error was thrown, or where the script
    // called the API that threw it.
    function invoke(fn, argv, label) {
        try {
            fn.apply(undefined, argv);
            return null;
        } catch (e) {
            if (e && typeof e === 'object') {
                var line = e.fileName === label ? e.lineNumber : 0;
                if (!line && typeof e.stack === 'string') {
                    var frames = e.stack.split('\n');
                    for (var i = 0; i < frames.length && !line; ++i) {
                        var at = frames[i].lastIndexOf(label + ':');
                        if (at >= 0) line = parseInt(frames[i].slice(at + label.length + 1), 10) || 0;
                    }
                }
                return { name: String(e.name || 'Error'), message: String(e.message), line: line || 0 };
            }
            return { name: 'Error', message: 'uncaught ' + show(e), line: 0 };
        }
    }

    function begin(contextText) {
        var ctx = JSON.parse(contextText);
        var v = ctx.variables || {};
        run = {
            ctx: ctx,
            tests: [],
            console: [],
            changes: { environment: {}, globals: {}, collectionVariables: {}, variables: {} },
            requests: [],
            sent: {},
            callbacks: {},
            nextCall: 1,
            timers: [],
            nextTimer: 1,
            skip: false,
            nextRequest: undefined,
            legacyTests: {},
            events: []
        };
        var scopes = {
            variables: new Scope('variables', v.local || {}),
            iterationData: new Scope('iterationData', v.data || {}, false),
            environment: new Scope('environment', v.environment || {}),
            collectionVariables: new Scope('collectionVariables', v.collection || {}),
            globals: new Scope('globals', v.globals || {})
        };
        run.scopes = scopes;
        run.request = makeRequest(ctx.request || {});
        run.response = makeResponse(ctx.response);
    }

    function recordTest(name, passed, message, skipped) {
        run.tests.push({ name: String(name), passed: passed, message: message || '', skipped: !!skipped });
    }

    function makePm(eventName, label) {
        var scopes = run.scopes;
        var info = run.ctx.info || {};
        var view = new VariablesView([scopes.variables, scopes.iterationData, scopes.environment,
                                      scopes.collectionVariables, scopes.globals]);
        var pm = {
            environment: scopes.environment,
            globals: scopes.globals,
            collectionVariables: scopes.collectionVariables,
            variables: view,
            iterationData: scopes.iterationData,
            request: run.request,
            response: run.response,
            cookies: cookieList(run.ctx.cookies),
            info: { requestName: info.requestName || '', requestId: info.requestId || '',
                    iteration: info.iteration || 0, iterationCount: info.iterationCount || 1, eventName: eventName },
            expect: chai.expect,
            test: function (name, fn) {
                if (typeof fn !== 'function') { recordTest(name, false, 'the test has no function to run'); return pm; }
                try {
                    fn();
                    recordTest(name, true, '');
                } catch (e) {
                    recordTest(name, false, e && e.name && e.message !== undefined ? (e.name === 'AssertionError' ? '' : e.name + ': ') + e.message : String(e));
                }
                return pm;
            },
            sendRequest: function (req, cb) {
                var request = normaliseRequest(req);
                var call = run.nextCall++;
                run.requests.push({ call: call, request: request });
                run.sent[call] = request;
                if (typeof cb === 'function') {
                    run.callbacks[call] = cb;
                    return undefined;
                }
                return new Promise(function (resolve, reject) {
                    run.callbacks[call] = function (err, res) { if (err) reject(err); else resolve(res); };
                });
            },
            execution: {
                skipRequest: function () {
                    if (eventName !== 'prerequest') throw new Error('pm.execution.skipRequest() is only available in a Before Request script');
                    run.skip = true;
                },
                setNextRequest: function (name) { run.nextRequest = name === null ? null : String(name); },
                location: label ? [label] : []
            },
            visualizer: { set: function () {}, clear: function () {} }
        };
        pm.test.skip = function (name) { recordTest(name, true, '', true); return pm; };
        return pm;
    }

    // The arguments for a script of `eventName`, in the order of PARAMS.
    function args(eventName, label, source) {
        var pm = makePm(eventName, label);
        var scopes = run.scopes;
        var entries = run.console;
        var timers = run.timers;
        var legacy = {
            setEnvironmentVariable: function (k, v) { scopes.environment.set(k, v); },
            getEnvironmentVariable: function (k) { return scopes.environment.get(k); },
            clearEnvironmentVariable: function (k) { scopes.environment.unset(k); },
            clearEnvironmentVariables: function () { scopes.environment.clear(); },
            setGlobalVariable: function (k, v) { scopes.globals.set(k, v); },
            getGlobalVariable: function (k) { return scopes.globals.get(k); },
            clearGlobalVariable: function (k) { scopes.globals.unset(k); },
            clearGlobalVariables: function () { scopes.globals.clear(); },
            getResponseHeader: function (k) { return run.response ? run.response.headers.get(k) : undefined; },
            getResponseCookie: function (name) {
                var c = pm.cookies.one(name);
                return c ? { name: c.name, value: c.value } : undefined;
            },
            setNextRequest: function (name) { run.nextRequest = name === null ? null : String(name); }
        };
        function setTimeout(fn, ms) {
            if (typeof fn !== 'function') return 0;
            var extra = Array.prototype.slice.call(arguments, 2);
            var id = run.nextTimer++;
            timers.push({ id: id, at: Number(ms) || 0, seq: id, fn: function () { fn.apply(undefined, extra); } });
            return id;
        }
        function clearTimeout(id) {
            for (var i = 0; i < timers.length; ++i) if (timers[i].id === id) { timers.splice(i, 1); return; }
        }
        var resp = run.response;
        var headersObject = {};
        if (resp) resp.headers.all().forEach(function (h) { headersObject[h.key] = h.value; });
        var req = run.request;
        var legacyRequest = { url: req.url.toString(), method: req.method, headers: req.headers.toObject(),
                              data: req.body ? req.body.raw : undefined, name: req.name, id: req.id };
        var lodash = /\b_\s*\.|\b_\s*\(/.test(source) ? USER_MODULES.lodash() : undefined;
        var crypto = /CryptoJS/.test(source) ? loadCryptoJs() : undefined;
        return [pm, legacy, consoleFor(entries), requireFrom('', true), atob, btoa, setTimeout, clearTimeout,
                setTimeout, clearTimeout, run.legacyTests,
                resp ? resp.text() : undefined,
                resp ? { code: resp.code, name: resp.status, detail: resp.status } : undefined,
                resp ? resp.responseTime : undefined,
                headersObject, legacyRequest,
                scopes.environment.toObject(), scopes.globals.toObject(), scopes.iterationData.toObject(),
                (run.ctx.info || {}).iteration || 0, lodash, crypto];
    }

    // After each script: the legacy `tests` object's entries become tests.
    function endScript() {
        var t = run.legacyTests;
        for (var k in t) {
            if (hasOwn.call(t, k)) recordTest(k, !!t[k], t[k] ? '' : 'expected ' + inspect(t[k]) + ' to be truthy');
        }
        run.legacyTests = {};
    }

    // The next timer callback to run (shortest delay first), or null.
    function nextTimer() {
        if (!run.timers.length) return null;
        var best = 0;
        for (var i = 1; i < run.timers.length; ++i) {
            var a = run.timers[i], b = run.timers[best];
            if (a.at < b.at || (a.at === b.at && a.seq < b.seq)) best = i;
        }
        return run.timers.splice(best, 1)[0].fn;
    }

    function takeRequests() {
        var r = run.requests;
        run.requests = [];
        return JSON.stringify(r);
    }

    // The program's answer to pm.sendRequest `call`: a callback to run, or null.
    function deliver(call, answerText) {
        var cb = run.callbacks[call];
        delete run.callbacks[call];
        if (!cb) return null;
        var answer = JSON.parse(answerText);
        var sent = run.sent[call];
        run.console.push({ level: 'request', text: sent.method + ' ' + sent.url + ' → ' +
            (answer.error ? 'Error: ' + answer.error : answer.response.code + ' ' + (answer.response.status || '') +
             ' (' + answer.response.responseTime + ' ms)') });
        return function () {
            if (answer.error) cb(new Error(answer.error), undefined);
            else cb(null, makeResponse(answer.response));
        };
    }

    function requestJson(req) {
        return {
            url: req.url.toString(),
            method: String(req.method),
            headers: req.headers.all().map(function (h) { return [String(h.key), toStoredText(h.value)]; }),
            body: req.body === undefined ? null : toStoredText(req.body.raw)
        };
    }

    function finish() {
        var changes = {};
        Object.keys(run.changes).forEach(function (scope) {
            var set = {}, unset = [];
            var c = run.changes[scope];
            Object.keys(c).forEach(function (k) {
                if (c[k].unset) unset.push(k); else set[k] = toStoredText(c[k].value);
            });
            changes[scope] = { set: set, unset: unset };
        });
        var out = {
            tests: run.tests,
            console: run.console,
            variables: changes,
            request: requestJson(run.request),
            skipRequest: run.skip,
            nextRequest: run.nextRequest === undefined ? undefined : run.nextRequest
        };
        run = null;
        return JSON.stringify(out);
    }

    function consoleError(text) { if (run) run.console.push({ level: 'error', text: text }); }

    return { params: PARAMS, invoke: invoke, begin: begin, args: args, endScript: endScript, nextTimer: nextTimer,
             takeRequests: takeRequests, deliver: deliver, finish: finish, consoleError: consoleError,
             hasPending: function () { return Object.keys(run.callbacks).length > 0; } };
})
