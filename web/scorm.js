// The run-time a package's pages (SCOs) talk to: window.API (1.2) and
// window.API_1484_11 (2004), on course pages only. Calls are synchronous:
// the model lives in the page; the program gives its stored values at
// Initialize and keeps what the page wrote at Commit, at Finish/Terminate
// and when the page is left. The program is reached at the course's root
// with a query (textbook://course/?scorm=...), an address no course file has.
(function () {
    'use strict';
    if (location.protocol !== 'textbook:' || location.host !== 'course')
        return;
    // Stored per page the pane shows: the top window's page (a SCO in a
    // frame of it is kept under that page).
    var page;
    try {
        page = decodeURIComponent(window.top.location.pathname).replace(/^\//, '');
    } catch (e) {
        return;
    }
    if (!page)
        return;

    var root = location.protocol + '//' + location.host + '/';
    var XHR = window.XMLHttpRequest, encode = window.encodeURIComponent, stringify = JSON.stringify, parse = JSON.parse;
    var log = window.console && window.console.log ? window.console.log.bind(window.console) : null;
    // Set as the page is being left, before the page's own handlers run.
    var leaving = false;
    ['beforeunload', 'pagehide', 'unload'].forEach(function (type) {
        window.addEventListener(type, function () { leaving = true; });
    });

    // The program's answer to `call` with `data`, or null when it gave
    // none. In the page's dismissal the engine sends no synchronous request:
    // the values then go as a message the program reads from the page.
    function ask(call, data, token) {
        var address = root + '?scorm=' + call + '&page=' + encode(page) + (token ? '&token=' + encode(token) : '') +
            (data !== undefined ? '&data=' + encode(stringify(data)) : '');
        try {
            var request = new XHR();
            request.open('GET', address, false);
            request.send();
            if (request.status === 200 || request.status === 0)
                return parse(request.responseText);
        } catch (e) {
            if (leaving && token && log) {
                log('textbook-scorm ' + stringify({ call: call, page: page, token: token, data: data }));
                return { ok: true };
            }
        }
        return null;
    }

    // Time spans: 1.2's HHHH:MM:SS.SS and 2004's ISO 8601 durations, as
    // seconds.
    function seconds12(text) {
        var m = /^(\d{2,4}):([0-5]\d):([0-5]\d)(\.\d{1,2})?$/.exec(text);
        return m ? Number(m[1]) * 3600 + Number(m[2]) * 60 + Number(m[3]) + (m[4] ? Number(m[4]) : 0) : null;
    }
    function seconds2004(text) {
        var m = /^P(?:(\d+)Y)?(?:(\d+)M)?(?:(\d+)D)?(?:T(?:(\d+)H)?(?:(\d+)M)?(?:(\d+(?:\.\d+)?)S)?)?$/.exec(text);
        if (!m || text === 'P' || /T$/.test(text))
            return null;
        var n = function (i) { return m[i] ? Number(m[i]) : 0; };
        return ((n(1) * 365.25 + n(2) * 30.4375 + n(3)) * 24 + n(4)) * 3600 + n(5) * 60 + n(6);
    }
    function pad(n, width) {
        var s = String(n);
        while (s.length < width)
            s = '0' + s;
        return s;
    }
    function span12(total) {
        var hundredths = Math.round(total * 100);
        var h = Math.floor(hundredths / 360000), m = Math.floor(hundredths / 6000) % 60, s = Math.floor(hundredths / 100) % 60;
        return pad(Math.min(h, 9999), 4) + ':' + pad(m, 2) + ':' + pad(s, 2) + '.' + pad(hundredths % 100, 2);
    }
    function span2004(total) {
        var hundredths = Math.round(total * 100);
        var h = Math.floor(hundredths / 360000), m = Math.floor(hundredths / 6000) % 60, s = (hundredths % 6000) / 100;
        return 'PT' + h + 'H' + m + 'M' + s + 'S';
    }
    var decimal = /^-?(\d+(\.\d*)?|\.\d+)$/;

    // One attempt's model, shared by both APIs: what the page wrote, in the
    // program's terms.
    function Session() {
        this.state = 0; // 0 not initialized, 1 running, 2 finished
        this.values = null;
        this.token = '';
        this.error = '0';
        this.diagnostic = '';
    }
    Session.prototype.begin = function (version) {
        this.version = version;
        var given = ask('load');
        if (!given || !given.token)
            return (given && given.error) || 'Программа не ответила на запрос значений страницы';
        this.token = given.token;
        this.given = given;
        this.values = {
            location: given.location || '', suspend: given.suspend || '', exit: '', session: 0,
            status: given.status || 'not attempted', completion: given.completion || 'unknown',
            success: given.success || 'unknown', raw: '', min: '', max: '', scaled: ''
        };
        // Which values the page (or an earlier attempt) gave: 2004 says so
        // of the others.
        this.set = { location: !!given.location, suspend: !!given.suspend };
        var self = this;
        var leave = function () { self.leave(); };
        window.addEventListener('pagehide', leave);
        window.addEventListener('beforeunload', leave);
        document.addEventListener('visibilitychange', function () {
            if (document.visibilityState === 'hidden')
                self.leave();
        });
        return '';
    };
    // The values as the program keeps them.
    Session.prototype.out = function () {
        var v = this.values;
        return {
            version: this.version, location: v.location, suspend: v.suspend, exit: v.exit, session: v.session, status: v.status,
            completion: v.completion, success: v.success, raw: v.raw, min: v.min, max: v.max, scaled: v.scaled
        };
    };
    Session.prototype.store = function (call) {
        var answer = ask(call, this.out(), this.token);
        this.dirty = false;
        return answer && answer.ok ? '' : (answer && answer.error) || 'Программа не сохранила значения страницы';
    };
    // The page is left: what it wrote and did not commit is kept still.
    Session.prototype.leave = function () {
        if (this.state === 1 && this.dirty)
            this.store('commit');
    };

    var session = new Session();

    // Each API: its element table and error codes over the session.
    function Api(codes, texts, elements) {
        this.codes = codes;
        this.texts = texts;
        this.elements = elements;
    }
    Api.prototype.fail = function (code, diagnostic) {
        session.error = String(code);
        session.diagnostic = diagnostic || '';
        return 'false';
    };
    Api.prototype.ok = function (value) {
        session.error = '0';
        session.diagnostic = '';
        return value === undefined ? 'true' : value;
    };
    Api.prototype.initialize = function (arg) {
        var c = this.codes;
        if (arg !== '' && arg !== undefined && arg !== null && String(arg) !== '')
            return this.fail(c.argument);
        if (session.state === 1)
            return this.fail(c.initialized);
        if (session.state === 2)
            return this.fail(c.terminated);
        var failure = session.begin(this.version);
        if (failure)
            return this.fail(c.general, failure);
        session.state = 1;
        return this.ok();
    };
    Api.prototype.terminate = function (arg) {
        var c = this.codes;
        if (String(arg === undefined ? '' : arg) !== '')
            return this.fail(c.argument);
        if (session.state === 0)
            return this.fail(c.terminateBefore);
        if (session.state === 2)
            return this.fail(c.terminateAfter);
        var failure = session.store('finish');
        session.state = 2;
        return failure ? this.fail(c.general, failure) : this.ok();
    };
    Api.prototype.commit = function (arg) {
        var c = this.codes;
        if (String(arg === undefined ? '' : arg) !== '')
            return this.fail(c.argument);
        if (session.state === 0)
            return this.fail(c.commitBefore);
        if (session.state === 2)
            return this.fail(c.commitAfter);
        var failure = session.store('commit');
        return failure ? this.fail(c.commitFailed, failure) : this.ok();
    };
    // The element's entry: a value, or a keyword (_children, _count).
    Api.prototype.find = function (name) {
        var element = this.elements[name];
        if (element)
            return { element: element };
        // Anything under an element not kept (objectives.0.id, ...) is
        // that element's.
        for (var end = name.indexOf('.'); end > 0; end = name.indexOf('.', end + 1)) {
            var outer = this.elements[name.slice(0, end)];
            if (outer && outer.unimplemented)
                return { element: outer };
        }
        var dot = name.lastIndexOf('.');
        var parent = this.elements[name.slice(0, dot)], keyword = name.slice(dot + 1);
        if (parent && (keyword === '_children' || keyword === '_count'))
            return { keyword: keyword, parent: parent };
        return null;
    };
    Api.prototype.getValue = function (name) {
        var c = this.codes;
        name = String(name === undefined ? '' : name);
        if (session.state === 0)
            return this.fail(c.getBefore), '';
        if (session.state === 2)
            return this.fail(c.getAfter), '';
        if (name === '')
            return this.fail(c.getFailed), '';
        var found = this.find(name);
        if (!found)
            return this.fail(c.undefinedElement, name), '';
        if (found.keyword) {
            var list = found.keyword === '_children' ? found.parent.children : found.parent.count;
            if (list === undefined)
                return this.fail(found.keyword === '_children' ? c.noChildren : c.noCount, name), '';
            return this.ok(String(list));
        }
        var element = found.element;
        if (element.unimplemented)
            return this.fail(c.unimplemented, name), '';
        if (element.children !== undefined && !element.get)
            return this.fail(c.undefinedElement, name), '';
        if (!element.get)
            return this.fail(c.writeOnly, name), '';
        var value = element.get();
        if (value === null)
            return this.fail(c.notInitialized, name), '';
        return this.ok(String(value));
    };
    Api.prototype.setValue = function (name, value) {
        var c = this.codes;
        name = String(name === undefined ? '' : name);
        value = String(value === undefined || value === null ? '' : value);
        if (session.state === 0)
            return this.fail(c.setBefore);
        if (session.state === 2)
            return this.fail(c.setAfter);
        if (name === '')
            return this.fail(c.setFailed);
        var found = this.find(name);
        if (!found)
            return this.fail(c.undefinedElement, name);
        if (found.keyword)
            return this.fail(c.keyword, name);
        var element = found.element;
        if (element.unimplemented)
            return this.fail(c.unimplemented, name);
        if (!element.set)
            return this.fail(element.children !== undefined ? c.keyword : c.readOnly, name);
        var refusal = element.set(value);
        if (refusal)
            return this.fail(refusal === 'range' ? c.range : c.type, name + ': ' + value);
        session.dirty = true;
        return this.ok();
    };
    Api.prototype.errorString = function (code) {
        var text = this.texts[String(code)];
        return text === undefined ? '' : text;
    };
    Api.prototype.diagnostic = function (code) {
        code = String(code === undefined ? '' : code);
        return code === '' || code === session.error ? session.diagnostic || this.errorString(session.error) : this.errorString(code);
    };

    function value(name) {
        return function () { return session.values[name]; };
    }
    function initialized(name) {
        return function () { return session.set[name] ? session.values[name] : null; };
    }
    // A setter that takes a value when `check` says it is one.
    function setter(name, check) {
        return function (text) {
            var refusal = check(text);
            if (refusal)
                return refusal;
            session.values[name] = text;
            session.set[name] = true;
            return '';
        };
    }
    function vocabulary(words) {
        return function (text) { return words.indexOf(text) >= 0 ? '' : 'type'; };
    }
    function string(longest) {
        return function (text) { return text.length <= longest ? '' : 'type'; };
    }
    function real(low, high, blank) {
        return function (text) {
            if (blank && text === '')
                return '';
            if (!decimal.test(text))
                return 'type';
            var n = Number(text);
            return (low !== undefined && n < low) || (high !== undefined && n > high) ? 'range' : '';
        };
    }
    function constant(text) {
        return function () { return text; };
    }
    function given(name) {
        return function () { return session.given[name] || ''; };
    }

    // 1.2: a page may not set "not attempted", a score is 0 to 100; the
    // arrays of objectives and interactions are not kept (nor in 2004).
    var elements12 = {
        'cmi': { children: 'core,suspend_data,launch_data' },
        'cmi.core': { children: 'student_id,student_name,lesson_location,credit,lesson_status,entry,score,total_time,lesson_mode,exit,session_time' },
        'cmi.core.student_id': { get: given('learnerId') },
        'cmi.core.student_name': { get: given('learnerName') },
        'cmi.core.lesson_location': { get: value('location'), set: setter('location', string(255)) },
        'cmi.core.credit': { get: constant('credit') },
        'cmi.core.lesson_status': {
            get: value('status'), set: setter('status', vocabulary(['passed', 'completed', 'failed', 'incomplete', 'browsed']))
        },
        'cmi.core.entry': { get: given('entry') },
        'cmi.core.score': { children: 'raw,min,max' },
        'cmi.core.score.raw': { get: value('raw'), set: setter('raw', real(0, 100, true)) },
        'cmi.core.score.min': { get: value('min'), set: setter('min', real(0, 100, true)) },
        'cmi.core.score.max': { get: value('max'), set: setter('max', real(0, 100, true)) },
        'cmi.core.total_time': { get: function () { return span12(session.given.total || 0); } },
        'cmi.core.lesson_mode': { get: constant('normal') },
        'cmi.core.exit': { set: setter('exit', vocabulary(['time-out', 'suspend', 'logout', ''])) },
        'cmi.core.session_time': {
            set: function (text) {
                var s = seconds12(text);
                if (s === null)
                    return 'type';
                session.values.session = s;
                return '';
            }
        },
        'cmi.suspend_data': { get: value('suspend'), set: setter('suspend', string(4096)) },
        'cmi.launch_data': { get: given('launchData') },
        'cmi.comments': { unimplemented: true },
        'cmi.comments_from_lms': { unimplemented: true },
        'cmi.objectives': { unimplemented: true },
        'cmi.student_data': { unimplemented: true },
        'cmi.student_preference': { unimplemented: true },
        'cmi.interactions': { unimplemented: true }
    };
    var codes12 = {
        general: 101, argument: 201, initialized: 101, terminated: 101, terminateBefore: 301, terminateAfter: 301,
        commitBefore: 301, commitAfter: 301, commitFailed: 101, getBefore: 301, getAfter: 301, getFailed: 201,
        setBefore: 301, setAfter: 301, setFailed: 201, undefinedElement: 401, unimplemented: 401, noChildren: 202,
        // A value never given reads as an empty string, no error.
        noCount: 203, keyword: 402, readOnly: 403, writeOnly: 404, notInitialized: 0, type: 405, range: 405
    };
    var texts12 = {
        '0': 'No error', '101': 'General exception', '201': 'Invalid argument error', '202': 'Element cannot have children',
        '203': 'Element not an array - cannot have count', '301': 'Not initialized', '401': 'Not implemented error',
        '402': 'Invalid set value, element is a keyword', '403': 'Element is read only', '404': 'Element is write only',
        '405': 'Incorrect data type'
    };

    var elements2004 = {
        'cmi._version': { get: constant('1.0') },
        'cmi.location': { get: initialized('location'), set: setter('location', string(1000)) },
        'cmi.completion_status': {
            get: value('completion'), set: setter('completion', vocabulary(['completed', 'incomplete', 'not attempted', 'unknown']))
        },
        'cmi.success_status': { get: value('success'), set: setter('success', vocabulary(['passed', 'failed', 'unknown'])) },
        'cmi.score': { children: 'scaled,raw,min,max' },
        'cmi.score.scaled': { get: initialized('scaled'), set: setter('scaled', real(-1, 1)) },
        'cmi.score.raw': { get: initialized('raw'), set: setter('raw', real()) },
        'cmi.score.min': { get: initialized('min'), set: setter('min', real()) },
        'cmi.score.max': { get: initialized('max'), set: setter('max', real()) },
        'cmi.session_time': {
            set: function (text) {
                var s = seconds2004(text);
                if (s === null)
                    return 'type';
                session.values.session = s;
                return '';
            }
        },
        'cmi.total_time': { get: function () { return span2004(session.given.total || 0); } },
        'cmi.exit': { set: setter('exit', vocabulary(['time-out', 'suspend', 'logout', 'normal', ''])) },
        'cmi.suspend_data': { get: initialized('suspend'), set: setter('suspend', string(64000)) },
        'cmi.entry': { get: given('entry') },
        'cmi.learner_id': { get: given('learnerId') },
        'cmi.learner_name': { get: given('learnerName') },
        'cmi.launch_data': { get: function () { return session.given.launchData ? session.given.launchData : null; } },
        'cmi.credit': { get: constant('credit') },
        'cmi.mode': { get: constant('normal') },
        // Sequencing beyond the order of the entries is not done: a request
        // is taken and changes nothing.
        'adl.nav.request': {
            get: constant('_none_'),
            set: function (text) {
                return /^(continue|previous|exit|exitAll|abandon|abandonAll|suspendAll|_none_|\{target=[^}]+\}(choice|jump))$/.test(text) ? '' : 'type';
            }
        },
        'cmi.comments_from_learner': { unimplemented: true },
        'cmi.comments_from_lms': { unimplemented: true },
        'cmi.completion_threshold': { unimplemented: true },
        'cmi.interactions': { unimplemented: true },
        'cmi.learner_preference': { unimplemented: true },
        'cmi.max_time_allowed': { unimplemented: true },
        'cmi.objectives': { unimplemented: true },
        'cmi.progress_measure': { unimplemented: true },
        'cmi.scaled_passing_score': { unimplemented: true },
        'cmi.time_limit_action': { unimplemented: true }
    };
    var codes2004 = {
        general: 101, argument: 201, initialized: 103, terminated: 104, terminateBefore: 112, terminateAfter: 113,
        commitBefore: 142, commitAfter: 143, commitFailed: 391, getBefore: 122, getAfter: 123, getFailed: 301,
        setBefore: 132, setAfter: 133, setFailed: 351, undefinedElement: 401, unimplemented: 402, noChildren: 301,
        noCount: 301, keyword: 404, readOnly: 404, writeOnly: 405, notInitialized: 403, type: 406, range: 407
    };
    var texts2004 = {
        '0': 'No Error', '101': 'General Exception', '102': 'General Initialization Failure', '103': 'Already Initialized',
        '104': 'Content Instance Terminated', '111': 'General Termination Failure', '112': 'Termination Before Initialization',
        '113': 'Termination After Termination', '122': 'Retrieve Data Before Initialization',
        '123': 'Retrieve Data After Termination', '132': 'Store Data Before Initialization', '133': 'Store Data After Termination',
        '142': 'Commit Before Initialization', '143': 'Commit After Termination', '201': 'General Argument Error',
        '301': 'General Get Failure', '351': 'General Set Failure', '391': 'General Commit Failure',
        '401': 'Undefined Data Model Element', '402': 'Unimplemented Data Model Element',
        '403': 'Data Model Element Value Not Initialized', '404': 'Data Model Element Is Read Only',
        '405': 'Data Model Element Is Write Only', '406': 'Data Model Element Type Mismatch',
        '407': 'Data Model Element Value Out Of Range', '408': 'Data Model Dependency Not Established'
    };

    var api12 = new Api(codes12, texts12, elements12);
    var api2004 = new Api(codes2004, texts2004, elements2004);
    api12.version = '1.2';
    api2004.version = '2004';

    window.API = {
        LMSInitialize: function (a) { return api12.initialize(a); },
        LMSFinish: function (a) { return api12.terminate(a); },
        LMSGetValue: function (n) { return api12.getValue(n); },
        LMSSetValue: function (n, v) { return api12.setValue(n, v); },
        LMSCommit: function (a) { return api12.commit(a); },
        LMSGetLastError: function () { return session.error; },
        LMSGetErrorString: function (c) { return api12.errorString(c); },
        LMSGetDiagnostic: function (c) { return api12.diagnostic(c); }
    };
    window.API_1484_11 = {
        Initialize: function (a) { return api2004.initialize(a); },
        Terminate: function (a) { return api2004.terminate(a); },
        GetValue: function (n) { return api2004.getValue(n); },
        SetValue: function (n, v) { return api2004.setValue(n, v); },
        Commit: function (a) { return api2004.commit(a); },
        GetLastError: function () { return session.error; },
        GetErrorString: function (c) { return api2004.errorString(c); },
        GetDiagnostic: function (c) { return api2004.diagnostic(c); }
    };
    // A SCO shown as the page itself looks for the API in its parents and
    // its opener, not in its own window: the top page is given an opener
    // that holds them.
    if (window.top === window && !window.opener) {
        try {
            window.opener = { API: window.API, API_1484_11: window.API_1484_11 };
        } catch (e) {
        }
    }
})();
