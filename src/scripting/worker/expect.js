// A compact assertion library with the BDD chains and failure messages of Chai 4, for
// scripts written against pm.expect. Evaluated once when the worker starts; the value of
// the file is a factory taking the inspector used for messages.
(function () {
    'use strict';

    function AssertionError(message, actual, expected) {
        this.message = message;
        this.actual = actual;
        this.expected = expected;
        this.showDiff = false;
    }
    AssertionError.prototype = Object.create(Error.prototype);
    AssertionError.prototype.name = 'AssertionError';
    AssertionError.prototype.constructor = AssertionError;
    AssertionError.prototype.toString = function () { return this.name + ': ' + this.message; };

    function typeOf(v) {
        if (v === null) return 'null';
        if (Array.isArray(v)) return 'array';
        var t = typeof v;
        if (t !== 'object') return t;
        var tag = Object.prototype.toString.call(v).slice(8, -1);
        return tag.toLowerCase();
    }

    // Chai's display of a value: strings single-quoted, objects as { a: 1 }, arrays as
    // [ 1, 2 ]; long ones shortened as chai does past 40 characters.
    function inspect(v, depth, seen) {
        depth = depth === undefined ? 2 : depth;
        seen = seen || [];
        switch (typeOf(v)) {
        case 'string': return "'" + v.replace(/\\/g, '\\\\').replace(/'/g, "\\'") + "'";
        case 'number': return (v === 0 && 1 / v < 0) ? '-0' : String(v);
        case 'bigint': return String(v) + 'n';
        case 'undefined': return 'undefined';
        case 'null': return 'null';
        case 'boolean': return String(v);
        case 'symbol': return v.toString();
        case 'function': return v.name ? '[Function ' + v.name + ']' : '[Function]';
        case 'regexp': return String(v);
        case 'date': return isNaN(v.getTime()) ? 'Invalid Date' : v.toISOString();
        case 'error': return v.name + ': ' + v.message;
        }
        if (seen.indexOf(v) >= 0) return '[Circular]';
        if (Array.isArray(v)) {
            if (v.length === 0) return '[]';
            if (depth < 0) return '[Array]';
            seen.push(v);
            var items = [];
            for (var i = 0; i < v.length; ++i) items.push(inspect(v[i], depth - 1, seen));
            seen.pop();
            return '[ ' + items.join(', ') + ' ]';
        }
        var keys = Object.keys(v);
        if (keys.length === 0) return '{}';
        if (depth < 0) return '[Object]';
        seen.push(v);
        var parts = [];
        for (var k = 0; k < keys.length; ++k) {
            var key = /^[A-Za-z_$][\w$]*$/.test(keys[k]) ? keys[k] : inspect(keys[k]);
            parts.push(key + ': ' + inspect(v[keys[k]], depth - 1, seen));
        }
        seen.pop();
        return '{ ' + parts.join(', ') + ' }';
    }

    function objDisplay(v) {
        var str = inspect(v);
        var t = typeOf(v);
        if (str.length >= 40) {
            if (t === 'function') return v.name ? '[Function: ' + v.name + ']' : '[Function]';
            if (t === 'array') return '[ Array(' + v.length + ') ]';
            if (t === 'object') {
                var keys = Object.keys(v);
                var shown = keys.length > 2 ? keys.slice(0, 2).join(', ') + ', ...' : keys.join(', ');
                return '{ Object (' + shown + ') }';
            }
        }
        return str;
    }

    function deepEqual(a, b, seen) {
        if (a === b) return a !== 0 || 1 / a === 1 / b;
        if (a !== a && b !== b) return true;  // NaN
        var ta = typeOf(a), tb = typeOf(b);
        if (ta !== tb) return false;
        if (ta === 'date') return a.getTime() === b.getTime();
        if (ta === 'regexp') return String(a) === String(b);
        if (typeof a !== 'object' || a === null) return false;
        seen = seen || [];
        for (var s = 0; s < seen.length; ++s) if (seen[s][0] === a && seen[s][1] === b) return true;
        seen.push([a, b]);
        if (ta === 'array') {
            if (a.length !== b.length) return false;
            for (var i = 0; i < a.length; ++i) if (!deepEqual(a[i], b[i], seen)) return false;
            return true;
        }
        var ka = Object.keys(a).sort(), kb = Object.keys(b).sort();
        if (ka.length !== kb.length) return false;
        for (var j = 0; j < ka.length; ++j) {
            if (ka[j] !== kb[j]) return false;
            if (!deepEqual(a[ka[j]], b[ka[j]], seen)) return false;
        }
        return true;
    }

    function Assertion(obj, msg) {
        this._obj = obj;
        this._flags = { message: msg };
    }

    var P = Assertion.prototype;
    P._flag = function (k, v) {
        if (arguments.length === 1) return this._flags[k];
        this._flags[k] = v;
        return this;
    };
    // Throws with chai's message: `expected #{this} to …`, `#{exp}`, `#{act}` filled in.
    P.assert = function (ok, msg, negMsg, expected, actual) {
        var negate = !!this._flags.negate;
        if (negate ? !ok : ok) return;
        var text = (negate ? negMsg : msg);
        if (typeof text === 'function') text = text();
        var self = this;
        actual = arguments.length > 4 ? actual : this._obj;
        text = text.replace(/#\{this\}/g, function () { return objDisplay(self._obj); })
                   .replace(/#\{act\}/g, function () { return objDisplay(actual); })
                   .replace(/#\{exp\}/g, function () { return objDisplay(expected); });
        var prefix = this._flags.message ? this._flags.message + ': ' : '';
        throw new AssertionError(prefix + text, actual, expected);
    };

    function chain(name, fn) { Object.defineProperty(P, name, { get: fn, configurable: true }); }
    // Every assertion returns the assertion, so chains go on after it.
    function method(name, fn) {
        P[name] = function () {
            var r = fn.apply(this, arguments);
            return r === undefined ? this : r;
        };
    }
    function chainableMethod(name, fnMethod, fnChain) {
        Object.defineProperty(P, name, {
            configurable: true,
            get: function () {
                var self = this;
                if (fnChain) fnChain.call(self);
                var f = function () { return fnMethod.apply(self, arguments) || self; };
                // Chaining on from the callable (`.to.include.members`, `.a('x').that…`).
                Object.setPrototypeOf(f, self);
                return f;
            }
        });
    }

    ['to', 'be', 'been', 'is', 'that', 'which', 'and', 'has', 'have', 'with', 'at', 'of',
     'same', 'but', 'does', 'still', 'also'].forEach(function (w) {
        chain(w, function () { return this; });
    });
    chain('not', function () { return this._flag('negate', true); });
    chain('deep', function () { return this._flag('deep', true); });
    chain('nested', function () { return this._flag('nested', true); });
    chain('own', function () { return this._flag('own', true); });
    chain('ordered', function () { return this._flag('ordered', true); });
    chain('any', function () { this._flag('all', false); return this._flag('any', true); });
    chain('all', function () { this._flag('any', false); return this._flag('all', true); });

    function an(type, msg) {
        if (msg) this._flag('message', msg);
        type = String(type).toLowerCase();
        var article = /^[aeiou]/.test(type) ? 'an ' : 'a ';
        this.assert(typeOf(this._obj) === type,
                    'expected #{this} to be ' + article + type,
                    'expected #{this} not to be ' + article + type);
    }
    chainableMethod('an', an);
    chainableMethod('a', an);

    function include(val, msg) {
        if (msg) this._flag('message', msg);
        var obj = this._obj, t = typeOf(obj), deep = this._flag('deep');
        var descr = 'expected #{this} to ' + (deep ? 'deep ' : '') + 'include ' + objDisplay(val);
        var neg = 'expected #{this} to not ' + (deep ? 'deep ' : '') + 'include ' + objDisplay(val);
        var found = false;
        if (t === 'string') {
            found = obj.indexOf(val) !== -1;
        } else if (t === 'array') {
            found = obj.some(function (x) { return deep ? deepEqual(x, val) : x === val; });
        } else if (t === 'map' || t === 'set') {
            obj.forEach(function (x) { if (deep ? deepEqual(x, val) : x === val) found = true; });
        } else if (t === 'object' && val !== null && typeof val === 'object') {
            var keys = Object.keys(val);
            var self = this, firstErr = null, numErrs = 0;
            keys.forEach(function (k) {
                var has = Object.prototype.hasOwnProperty.call(obj, k) || k in Object(obj);
                var okProp = has && (deep ? deepEqual(obj[k], val[k]) : obj[k] === val[k]);
                if (!okProp) { numErrs++; if (!firstErr) firstErr = k; }
            });
            found = numErrs === 0;
            if (!found && !self._flag('negate')) {
                var k0 = firstErr;
                var has0 = k0 in Object(obj);
                self.assert(false, has0
                    ? "expected #{this} to have " + (deep ? 'deep ' : '') + "property '" + k0 + "' of " + objDisplay(val[k0]) + ', but got ' + objDisplay(obj[k0])
                    : "expected #{this} to have " + (deep ? 'deep ' : '') + "property '" + k0 + "'", '');
            }
        } else {
            throw new AssertionError('object tested must be an array, a map, an object, a set, a string, or a weakset, but ' + typeOf(obj) + ' given');
        }
        this.assert(found, descr, neg);
    }
    chainableMethod('include', include, function () { this._flag('contains', true); });
    chainableMethod('contain', include, function () { this._flag('contains', true); });
    chainableMethod('includes', include, function () { this._flag('contains', true); });
    chainableMethod('contains', include, function () { this._flag('contains', true); });

    chain('ok', function () {
        this.assert(!!this._obj, 'expected #{this} to be truthy', 'expected #{this} to be falsy');
        return this;
    });
    chain('true', function () {
        this.assert(this._obj === true, 'expected #{this} to be true', 'expected #{this} to be false');
        return this;
    });
    chain('false', function () {
        this.assert(this._obj === false, 'expected #{this} to be false', 'expected #{this} to be true');
        return this;
    });
    chain('null', function () {
        this.assert(this._obj === null, 'expected #{this} to be null', 'expected #{this} not to be null');
        return this;
    });
    chain('undefined', function () {
        this.assert(this._obj === undefined, 'expected #{this} to be undefined', 'expected #{this} not to be undefined');
        return this;
    });
    chain('NaN', function () {
        this.assert(typeof this._obj === 'number' && this._obj !== this._obj, 'expected #{this} to be NaN', 'expected #{this} not to be NaN');
        return this;
    });
    chain('exist', function () {
        this.assert(this._obj !== null && this._obj !== undefined, 'expected #{this} to exist', 'expected #{this} to not exist');
        return this;
    });
    chain('exists', function () {
        this.assert(this._obj !== null && this._obj !== undefined, 'expected #{this} to exist', 'expected #{this} to not exist');
        return this;
    });
    chain('empty', function () {
        var obj = this._obj, t = typeOf(obj), n;
        if (t === 'string' || t === 'array') n = obj.length;
        else if (t === 'map' || t === 'set') n = obj.size;
        else if (t === 'object') n = Object.keys(obj).length;
        else throw new AssertionError('.empty was passed non-string primitive ' + objDisplay(obj));
        this.assert(n === 0, 'expected #{this} to be empty', 'expected #{this} not to be empty');
        return this;
    });

    function assertEqual(val, msg) {
        if (msg) this._flag('message', msg);
        if (this._flag('deep')) {
            this.assert(deepEqual(this._obj, val), 'expected #{this} to deeply equal #{exp}',
                        'expected #{this} to not deeply equal #{exp}', val);
        } else {
            this.assert(this._obj === val, 'expected #{this} to equal #{exp}',
                        'expected #{this} to not equal #{exp}', val);
        }
    }
    method('equal', assertEqual);
    method('equals', assertEqual);
    method('eq', assertEqual);
    function assertEql(val, msg) {
        if (msg) this._flag('message', msg);
        this.assert(deepEqual(this._obj, val), 'expected #{this} to deeply equal #{exp}',
                    'expected #{this} to not deeply equal #{exp}', val);
    }
    method('eql', assertEql);
    method('eqls', assertEql);

    function sizeOf(obj) {
        var t = typeOf(obj);
        return (t === 'map' || t === 'set') ? obj.size : obj.length;
    }
    function compare(name, word, test) {
        return function (n, msg) {
            if (msg) this._flag('message', msg);
            if (this._flag('doLength')) {
                var len = sizeOf(this._obj);
                this.assert(test(len, n), 'expected #{this} to have a length ' + word + ' #{exp} but got #{act}',
                            'expected #{this} to not have a length ' + word + ' #{exp}', n, len);
            } else {
                this.assert(test(this._obj, n), 'expected #{this} to be ' + word + ' #{exp}',
                            'expected #{this} to be ' + (name === 'above' ? 'at most' : name === 'below' ? 'at least' : name === 'least' ? 'below' : 'above') + ' #{exp}', n);
            }
        };
    }
    var above = compare('above', 'above', function (a, b) { return a > b; });
    var below = compare('below', 'below', function (a, b) { return a < b; });
    var least = compare('least', 'at least', function (a, b) { return a >= b; });
    var most = compare('most', 'at most', function (a, b) { return a <= b; });
    ['above', 'gt', 'greaterThan'].forEach(function (n) { method(n, above); });
    ['below', 'lt', 'lessThan'].forEach(function (n) { method(n, below); });
    ['least', 'gte', 'greaterThanOrEqual'].forEach(function (n) { method(n, least); });
    ['most', 'lte', 'lessThanOrEqual'].forEach(function (n) { method(n, most); });
    method('within', function (start, finish, msg) {
        if (msg) this._flag('message', msg);
        var range = start + '..' + finish;
        if (this._flag('doLength')) {
            var len = sizeOf(this._obj);
            this.assert(len >= start && len <= finish, 'expected #{this} to have a length within ' + range,
                        'expected #{this} to not have a length within ' + range);
        } else {
            this.assert(this._obj >= start && this._obj <= finish, 'expected #{this} to be within ' + range,
                        'expected #{this} to not be within ' + range);
        }
    });

    function assertLength(n, msg) {
        if (msg) this._flag('message', msg);
        var len = sizeOf(this._obj);
        this.assert(len === n, 'expected #{this} to have a length of #{exp} but got #{act}',
                    'expected #{this} to not have a length of #{act}', n, len);
    }
    chainableMethod('lengthOf', assertLength, function () { this._flag('doLength', true); });
    chainableMethod('length', assertLength, function () { this._flag('doLength', true); });

    function assertMatch(re, msg) {
        if (msg) this._flag('message', msg);
        this.assert(re.exec(this._obj), 'expected #{this} to match ' + re, 'expected #{this} not to match ' + re);
    }
    method('match', assertMatch);
    method('matches', assertMatch);
    method('string', function (s, msg) {
        if (msg) this._flag('message', msg);
        this.assert(String(this._obj).indexOf(s) !== -1, 'expected #{this} to contain ' + objDisplay(s),
                    'expected #{this} to not contain ' + objDisplay(s));
    });
    method('oneOf', function (list, msg) {
        if (msg) this._flag('message', msg);
        var obj = this._obj, deep = this._flag('deep'), contains = this._flag('contains');
        var ok = list.some(function (x) {
            if (contains) return typeof obj === 'string' || Array.isArray(obj) ? obj.indexOf(x) !== -1 : false;
            return deep ? deepEqual(x, obj) : x === obj;
        });
        this.assert(ok, 'expected #{this} to be one of #{exp}', 'expected #{this} to not be one of #{exp}', list);
    });
    method('instanceof', function (ctor, msg) {
        if (msg) this._flag('message', msg);
        var name = ctor && ctor.name ? ctor.name : String(ctor);
        this.assert(this._obj instanceof ctor, 'expected #{this} to be an instance of ' + name,
                    'expected #{this} to not be an instance of ' + name);
    });
    P.instanceOf = P['instanceof'];
    method('satisfy', function (fn, msg) {
        if (msg) this._flag('message', msg);
        var result = fn(this._obj);
        this.assert(result, 'expected #{this} to satisfy ' + objDisplay(fn),
                    'expected #{this} to not satisfy' + objDisplay(fn), this._flag('negate') ? false : true, result);
    });
    method('closeTo', function (expected, delta, msg) {
        if (msg) this._flag('message', msg);
        this.assert(Math.abs(this._obj - expected) <= delta,
                    'expected #{this} to be close to ' + expected + ' +/- ' + delta,
                    'expected #{this} not to be close to ' + expected + ' +/- ' + delta);
    });
    P.approximately = P.closeTo;

    function nestedGet(obj, path) {
        var parts = String(path).replace(/\[(\d+)\]/g, '.$1').split('.');
        var cur = obj;
        for (var i = 0; i < parts.length; ++i) {
            if (cur === null || cur === undefined || !(parts[i] in Object(cur))) return { exists: false };
            cur = cur[parts[i]];
        }
        return { exists: true, value: cur };
    }
    function assertProperty(name, val, msg) {
        if (msg) this._flag('message', msg);
        var obj = this._obj, nested = this._flag('nested'), own = this._flag('own'), deep = this._flag('deep');
        var info;
        if (nested) info = nestedGet(obj, name);
        else if (own) info = { exists: obj !== null && obj !== undefined && Object.prototype.hasOwnProperty.call(obj, name), value: obj == null ? undefined : obj[name] };
        else info = { exists: obj !== null && obj !== undefined && (name in Object(obj)), value: obj == null ? undefined : obj[name] };
        var words = (deep ? 'deep ' : '') + (nested ? 'nested ' : '') + (own ? 'own ' : '') + 'property ';
        var hasValue = arguments.length > 1 && val !== undefined;
        if (!this._flag('negate') || !hasValue) {
            this.assert(info.exists, 'expected #{this} to have ' + words + objDisplay(name),
                        'expected #{this} to not have ' + words + objDisplay(name));
        }
        if (hasValue) {
            var same = deep ? deepEqual(info.value, val) : info.value === val;
            this.assert(info.exists && same,
                        'expected #{this} to have ' + words + objDisplay(name) + ' of #{exp}, but got #{act}',
                        'expected #{this} to not have ' + words + objDisplay(name) + ' of #{act}', val, info.value);
        }
        this._obj = info.value;
    }
    method('property', assertProperty);
    method('ownProperty', function (name, val, msg) { this._flag('own', true); return assertProperty.apply(this, arguments); });
    P.haveOwnProperty = P.ownProperty;

    function assertKeys(keys) {
        var obj = this._obj, t = typeOf(obj);
        if (!Array.isArray(keys)) {
            keys = (typeOf(keys) === 'object') ? Object.keys(keys) : Array.prototype.slice.call(arguments);
        }
        var actual = (t === 'map' || t === 'set') ? Array.from(obj.keys()) : Object.keys(obj);
        var any = this._flag('any'), all = this._flag('all'), contains = this._flag('contains');
        if (!any && !all) all = true;
        var ok;
        if (any) ok = keys.some(function (k) { return actual.indexOf(k) !== -1; });
        else {
            ok = keys.every(function (k) { return actual.indexOf(k) !== -1; });
            if (!contains) ok = ok && keys.length === actual.length;
        }
        var str;
        var shown = keys.map(function (k) { return objDisplay(k); });
        if (keys.length > 1) {
            var last = shown.pop();
            str = shown.join(', ') + (any ? ', or ' : ', and ') + last;
        } else {
            str = shown[0];
        }
        str = (keys.length > 1 ? 'keys ' : 'key ') + str;
        str = (contains ? 'contain ' : 'have ') + str;
        var deepStr = this._flag('deep') ? 'deep ' : '';
        str = str.replace(/^(have|contain) /, '$1 ' + deepStr);
        this.assert(ok, 'expected #{this} to ' + str, 'expected #{this} to not ' + str, keys.slice().sort(), actual.sort());
    }
    method('keys', assertKeys);
    method('key', assertKeys);

    method('members', function (subset, msg) {
        if (msg) this._flag('message', msg);
        var obj = this._obj, deep = this._flag('deep'), contains = this._flag('contains'), ordered = this._flag('ordered');
        var eq = deep ? deepEqual : function (a, b) { return a === b; };
        function isSubset(sub, sup) {
            var used = [];
            return sub.every(function (x) {
                for (var i = 0; i < sup.length; ++i) {
                    if (used.indexOf(i) === -1 && eq(x, sup[i])) { used.push(i); return true; }
                }
                return false;
            });
        }
        var ok;
        if (ordered) ok = contains ? subset.every(function (x, i) { return eq(x, obj[i]); })
                                  : subset.length === obj.length && subset.every(function (x, i) { return eq(x, obj[i]); });
        else ok = contains ? isSubset(subset, obj) : subset.length === obj.length && isSubset(subset, obj);
        var subject, failMsg, negMsg;
        if (contains) {
            subject = ordered ? 'an ordered superset' : 'a superset';
            failMsg = 'expected #{this} to be ' + subject + ' of #{exp}';
            negMsg = 'expected #{this} to not be ' + subject + ' of #{exp}';
        } else {
            subject = ordered ? 'ordered members' : 'members';
            failMsg = 'expected #{this} to have the same ' + subject + ' as #{exp}';
            negMsg = 'expected #{this} to not have the same ' + subject + ' as #{exp}';
        }
        this.assert(ok, failMsg, negMsg, subset, obj);
    });

    method('throw', function (errLike, errMsg) {
        var threw = false, caught;
        try { this._obj(); } catch (e) { threw = true; caught = e; }
        if (errLike === undefined) {
            this.assert(threw, 'expected #{this} to throw an error', 'expected #{this} to not throw an error but #{act} was thrown', undefined, caught);
            return;
        }
        var matches = threw;
        if (threw && typeof errLike === 'function') matches = caught instanceof errLike;
        else if (threw && errLike instanceof RegExp) matches = errLike.test(caught && caught.message);
        else if (threw && typeof errLike === 'string') matches = String(caught && caught.message).indexOf(errLike) !== -1;
        if (matches && errMsg !== undefined) {
            matches = errMsg instanceof RegExp ? errMsg.test(caught.message) : String(caught.message).indexOf(errMsg) !== -1;
        }
        this.assert(matches, 'expected #{this} to throw ' + objDisplay(errLike), 'expected #{this} to not throw ' + objDisplay(errLike));
    });
    P.throws = P['throw'];
    P.Throw = P['throw'];

    function expect(value, message) { return new Assertion(value, message); }
    expect.fail = function (actual, expected, message) {
        if (arguments.length < 2) { message = actual; actual = undefined; }
        throw new AssertionError(message === undefined ? 'assert.fail()' : message, actual, expected);
    };
    return { expect: expect, Assertion: Assertion, AssertionError: AssertionError,
             inspect: objDisplay, deepEqual: deepEqual, typeOf: typeOf };
})()
