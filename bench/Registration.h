#pragma once
// Benchmarks are registered from main, once every static object of the program (the class
// registrars and translations of the component among them) exists: a benchmark file declares
// a Registration at namespace scope, and main runs them all before the benchmarks run.

class Registration {
public:
    explicit Registration(void (*add)());
    static void AddAll();
};
