// What the built-in objects look like before any script ran. After each run the worker
// compares: names a script added to the global object are removed, and any other change
// (a replaced or added method of a built-in, a frozen or re-parented prototype) makes
// the worker leave after answering, so no script can change what the next one sees.
// The functions used for the comparison are taken now, before any script could replace them.
(function (global) {
    'use strict';
    var names = Object.getOwnPropertyNames;
    var symbols = Object.getOwnPropertySymbols;
    var describe = Object.getOwnPropertyDescriptor;
    var protoOf = Object.getPrototypeOf;
    var extensible = Object.isExtensible;
    var deleteProperty = Reflect.deleteProperty;
    var push = Function.prototype.call.bind(Array.prototype.push);
    var indexOf = Function.prototype.call.bind(Array.prototype.indexOf);

    function keysOf(o) {
        var out = [];
        var n = names(o), s = symbols(o), i;
        for (i = 0; i < n.length; ++i) push(out, n[i]);
        for (i = 0; i < s.length; ++i) push(out, s[i]);
        return out;
    }
    function record(o) {
        var keys = keysOf(o), props = [];
        for (var i = 0; i < keys.length; ++i) {
            var d = describe(o, keys[i]);
            push(props, [keys[i], d.value, d.get, d.set, d.writable, d.configurable]);
        }
        return { object: o, proto: protoOf(o), extensible: extensible(o), props: props, count: keys.length };
    }

    var watched = [];
    var seenObjects = [];
    function watch(o) {
        if (o === null || (typeof o !== 'object' && typeof o !== 'function')) return;
        if (indexOf(seenObjects, o) >= 0) return;
        push(seenObjects, o);
        push(watched, record(o));
    }
    var globalNames = names(global);
    for (var g = 0; g < globalNames.length; ++g) {
        var value = describe(global, globalNames[g]).value;
        watch(value);
        if (value && (typeof value === 'function' || typeof value === 'object')) {
            watch(value.prototype);
            if (value.prototype) watch(protoOf(value.prototype));
        }
    }
    // Prototypes reachable only from literals and generators.
    watch(protoOf(function* () {}));
    watch(protoOf(protoOf(function* () {}())));
    watch(protoOf([][Symbol.iterator]()));
    watch(protoOf(protoOf([][Symbol.iterator]())));
    watch(protoOf(''[Symbol.iterator]()));
    watch(protoOf(new Map()[Symbol.iterator]()));
    watch(protoOf(new Set()[Symbol.iterator]()));
    watch(protoOf(/x/[Symbol.matchAll] ? 'x'.matchAll(/x/g) : {}));
    var globalRecord = record(global);

    function same(o, r) {
        if (protoOf(o) !== r.proto || extensible(o) !== r.extensible) return false;
        var keys = keysOf(o);
        if (keys.length !== r.count) return false;
        for (var i = 0; i < r.props.length; ++i) {
            var p = r.props[i];
            var d = describe(o, p[0]);
            if (!d || d.value !== p[1] || d.get !== p[2] || d.set !== p[3] || d.writable !== p[4] ||
                d.configurable !== p[5]) {
                // NaN is the one value not equal to itself.
                if (!(d && p[1] !== p[1] && d.value !== d.value)) return false;
            }
        }
        return true;
    }

    return {
        // Also watches the exports of a library the first time it is loaded.
        watch: function (o) { watch(o); if (o && o.prototype) watch(o.prototype); },
        // True when everything is as before; names added to the global object are removed.
        check: function () {
            var keys = keysOf(global);
            var known = globalRecord.props;
            for (var i = 0; i < keys.length; ++i) {
                var found = false;
                for (var j = 0; j < known.length; ++j) if (known[j][0] === keys[i]) { found = true; break; }
                if (!found && !deleteProperty(global, keys[i])) return false;
            }
            if (!same(global, globalRecord)) return false;
            for (var w = 0; w < watched.length; ++w) if (!same(watched[w].object, watched[w])) return false;
            return true;
        }
    };
})(this)
