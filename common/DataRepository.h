#pragma once
// The host's data repository is opaque to the component: it only passes the provider on.
class DataRepository;
using DataRepositoryProvider = DataRepository* (*)();

void setDataRepositoryProvider(DataRepositoryProvider provider);
DataRepositoryProvider getDataRepositoryProvider();
