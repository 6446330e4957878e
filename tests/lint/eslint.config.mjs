// ESLint's rules for Ondrala's GNOME Shell extension: ESLint's recommended
// set plus the rules GNOME Shell's extensions follow (the lint folder of
// gnome-shell-extensions, which the AppIndicator extension uses too). GNOME
// publishes those as a package only on its own GitLab, which CI cannot reach,
// so they are written here: the ones that find faults, and the layout rules
// the extension's source already keeps. Formatting rules are ESLint 9's own
// (deprecated there in favour of a separate plugin that needs a newer Node.js
// than Debian 12's).
//
// lint-gnome-shell-extension.sh puts the two variants side by side:
// legacy/extension.js (GNOME 43, 44) and modules/extension.js (45 and later).
import js from '@eslint/js';

// What every GJS script can name without importing it.
const gjsGlobals = {
    console: 'readonly',
    globalThis: 'readonly',
    log: 'readonly',
    logError: 'readonly',
    print: 'readonly',
    printerr: 'readonly',
    TextDecoder: 'readonly',
    TextEncoder: 'readonly',
};

// What GNOME Shell adds for its extensions: the shell's global object.
const shellGlobals = {
    global: 'readonly',
};

const faults = {
    'array-callback-return': 'error',
    'block-scoped-var': 'error',
    'camelcase': ['error', { properties: 'never' }],
    'eqeqeq': 'error',
    'no-await-in-loop': 'error',
    'no-invalid-this': 'error',
    'no-loop-func': 'error',
    'no-self-compare': 'error',
    'no-shadow': 'error',
    'no-template-curly-in-string': 'error',
    'no-throw-literal': 'error',
    'no-unused-expressions': 'error',
    'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^_' }],
    'no-useless-concat': 'error',
    'no-useless-return': 'error',
    'prefer-arrow-callback': 'error',
    'prefer-template': 'error',
};

const layout = {
    'arrow-parens': ['error', 'as-needed'],
    'brace-style': 'error',
    'comma-dangle': ['error', 'always-multiline'],
    'curly': ['error', 'multi-or-nest', 'consistent'],
    'eol-last': 'error',
    'indent': ['error', 4, { MemberExpression: 'off' }],
    'keyword-spacing': 'error',
    'linebreak-style': ['error', 'unix'],
    'no-tabs': 'error',
    'no-trailing-spaces': 'error',
    // The source's import lines are matched word for word by to-modules.cmake.
    'object-curly-spacing': ['error', 'always'],
    'quotes': ['error', 'single', { avoidEscape: true }],
    'semi': ['error', 'always'],
    'space-before-function-paren': ['error', { named: 'never', anonymous: 'always', asyncArrow: 'always' }],
};

export default [
    js.configs.recommended,
    {
        files: ['legacy/**/*.js'],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'script',
            // Legacy extensions import through the imports object.
            globals: { ...gjsGlobals, ...shellGlobals, imports: 'readonly' },
        },
        rules: {
            ...faults,
            ...layout,
            // The shell calls init(); nothing in the file does.
            'no-unused-vars': ['error', { argsIgnorePattern: '^_', varsIgnorePattern: '^(_|init$)' }],
        },
    },
    {
        files: ['modules/**/*.js'],
        languageOptions: {
            ecmaVersion: 2022,
            sourceType: 'module',
            globals: { ...gjsGlobals, ...shellGlobals },
        },
        rules: { ...faults, ...layout },
    },
];
