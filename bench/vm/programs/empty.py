# start-up only
print(0)
